// A pointer for tests under a wlroots compositor (sway) that has no input devices: a Wayland
// client that creates a virtual pointer (zwlr_virtual_pointer_v1) on the default seat and plays
// the commands it reads from standard input, one a line:
//   at X Y      jump to the layout position X Y (pixels of an output of OUTPUT_WIDTH x HEIGHT)
//   by DX DY    move by DX DY pixels
//   press       press the left button;  release  release it
//   wait MS     sleep
//   virtualpointer OUTPUT_WIDTH OUTPUT_HEIGHT
// The protocol's two interfaces are written out here; only the requests used are named.

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

extern const wl_interface kPointerInterface;

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_interface* kCreateWithOutputTypes[] = {&wl_seat_interface, &wl_output_interface, &kPointerInterface};

const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
    {"create_virtual_pointer_with_output", "2?o?on", kCreateWithOutputTypes},
};
const wl_interface kManagerInterface = {"zwlr_virtual_pointer_manager_v1", 2, 3, kManagerRequests, 0, nullptr};

enum PointerRequest { kMotion, kMotionAbsolute, kButton, kAxis, kFrame, kAxisSource, kAxisStop, kAxisDiscrete, kDestroy };
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},       {"motion_absolute", "uuuuu", kNoTypes}, {"button", "uuu", kNoTypes},
    {"axis", "uuf", kNoTypes},         {"frame", "", kNoTypes},                {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes},     {"axis_discrete", "uufi", kNoTypes},    {"destroy", "", kNoTypes},
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 2, 9, kPointerRequests, 0, nullptr};

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void Announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, kManagerInterface.name) == 0)
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
}
void Remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Announce, Remove};

uint32_t Now()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: virtualpointer OUTPUT_WIDTH OUTPUT_HEIGHT < commands\n");
        return 2;
    }
    const uint32_t width = uint32_t(std::atoi(argv[1]));
    const uint32_t height = uint32_t(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtualpointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "virtualpointer: the compositor has no virtual pointers\n");
        if (globals.seat)
            wl_seat_destroy(globals.seat);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &kPointerInterface, globals.seat, nullptr);
    wl_display_roundtrip(display);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "at") {
            uint32_t x = 0, y = 0;
            words >> x >> y;
            wl_proxy_marshal(pointer, kMotionAbsolute, Now(), x, y, width, height);
        } else if (command == "by") {
            int dx = 0, dy = 0;
            words >> dx >> dy;
            wl_proxy_marshal(pointer, kMotion, Now(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
        } else if (command == "press" || command == "release") {
            wl_proxy_marshal(pointer, kButton, Now(), kLeftButton, command == "press" ? 1u : 0u);
        } else if (command == "wait") {
            int ms = 0;
            words >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            continue;
        } else {
            continue;
        }
        wl_proxy_marshal(pointer, kFrame);
        wl_display_roundtrip(display);
    }
    wl_proxy_marshal(pointer, kDestroy);
    wl_proxy_destroy(pointer);
    wl_proxy_marshal(globals.manager, 1);  // destroy
    wl_proxy_destroy(globals.manager);
    if (globals.seat)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
