// The floor of this design, for scripts/compare-peers: a Qt Widgets program that does nothing
// but show 16 tiles of 128 x 128 pixels with a title and a value, nine of them with a progress
// bar that moves in linear steps toward a new value every second.
//
//   minimal_tiles [--rate STEPS_PER_SECOND] [--whole | --plain] [--sensors HWMON_FOLDER]
//
// --rate     5, 10 or 25 steps a second (default 25: 24 steps between two values)
// --whole    repaint whole tiles instead of only the bar's rectangle and the value text
// --plain    the barest tile: a frame and the value text (the whole tile repainted when the
//            value changes), the bar alone repainted at a step; no title, no colours
// --sensors  instead of made-up values, read every *_input file of the chips in this folder
//            once a second (each opened once) and show the first 16; a tile changes only
//            when its reading did, so with readings that stand still nothing is repainted

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class Tile : public QWidget {
public:
    enum class Style { Parts, Whole, Plain };

    Tile(int number, bool hasBar, Style style)
        : m_title(QStringLiteral("Sensor %1").arg(number)), m_hasBar(hasBar), m_style(style)
    {
        setFixedSize(128, 128);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void SetValue(double value, int steps)
    {
        if (m_shown && value == m_target)
            return;
        m_shown = true;
        m_value = QStringLiteral("%1 °C").arg(value, 0, 'f', 1);
        m_from = m_position;
        m_target = value;
        m_step = 0;
        m_steps = steps;
        update(m_style == Style::Parts ? kValue : rect());
    }

    // One step of the bar; false once it stands at its target.
    bool Step()
    {
        if (!m_hasBar || m_step >= m_steps)
            return false;
        ++m_step;
        const int before = Filled();
        m_position = m_from + (m_target - m_from) * m_step / m_steps;
        if (Filled() != before)
            update(m_style == Style::Whole ? rect() : kBar);
        return m_step < m_steps;
    }

    bool Moving() const { return m_hasBar && m_step < m_steps; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_style == Style::Plain) {
            PaintPlain(p);
            return;
        }
        p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
        p.fillRect(QRect(2, 2, 124, 19), QColor(0x40, 0x40, 0x40));
        p.setPen(Qt::white);
        p.drawText(QRect(2, 2, 124, 19), Qt::AlignCenter, m_title);
        QFont big = font();
        big.setPointSize(22);
        p.setFont(big);
        p.drawText(kValue, Qt::AlignCenter, m_value);
        if (m_hasBar) {
            p.fillRect(kBar, QColor(0x20, 0x60, 0x20));
            p.fillRect(QRect(kBar.left(), kBar.top(), Filled(), kBar.height()), QColor(0x00, 0xC0, 0x00));
        }
    }

private:
    void PaintPlain(QPainter& p)
    {
        const QPalette& colours = palette();
        p.fillRect(rect(), colours.window());
        p.setPen(colours.windowText().color());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        QFont big = font();
        big.setPointSize(22);
        p.setFont(big);
        p.drawText(kValue, Qt::AlignCenter, m_value);
        if (m_hasBar) {
            p.drawRect(kBar.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(kBar.left(), kBar.top(), Filled(), kBar.height()), colours.windowText());
        }
    }

    int Filled() const { return int(std::lround(kBar.width() * std::clamp(m_position, 0.0, 100.0) / 100.0)); }

    static constexpr QRect kValue {2, 40, 124, 50};
    static constexpr QRect kBar {5, 108, 118, 13};
    QString m_title, m_value;
    bool m_hasBar;
    Style m_style;
    bool m_shown = false;
    double m_from = 0, m_position = 0, m_target = 0;
    int m_step = 0, m_steps = 1;
};

// The input files of the chips under a hwmon folder, opened once and read from the start.
class SensorFiles {
public:
    explicit SensorFiles(const QString& folder)
    {
        const QDir root(folder);
        for (const QString& chip : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QDir dir(root.filePath(chip));
            for (const QString& name : dir.entryList({QStringLiteral("*_input")}, QDir::Files, QDir::Name)) {
                const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    m_files.push_back(fd);
            }
        }
    }
    ~SensorFiles()
    {
        for (const int fd : m_files)
            ::close(fd);
    }
    SensorFiles(const SensorFiles&) = delete;
    SensorFiles& operator=(const SensorFiles&) = delete;

    // Every reading in thousandths, as hwmon writes them; NaN for one that could not be read.
    const std::vector<double>& Read()
    {
        m_values.resize(m_files.size());
        char text[32];
        for (size_t i = 0; i < m_files.size(); ++i) {
            const ssize_t n = ::pread(m_files[i], text, sizeof text - 1, 0);
            text[n > 0 ? n : 0] = '\0';
            m_values[i] = n > 0 ? std::strtod(text, nullptr) : std::nan("");
        }
        return m_values;
    }

private:
    std::vector<int> m_files;
    std::vector<double> m_values;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int rate = 25;
    Tile::Style style = Tile::Style::Parts;
    QString sensorFolder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rate") && i + 1 < args.size())
            rate = std::max(args[++i].toInt(), 1);
        else if (args[i] == QLatin1String("--whole"))
            style = Tile::Style::Whole;
        else if (args[i] == QLatin1String("--plain"))
            style = Tile::Style::Plain;
        else if (args[i] == QLatin1String("--sensors") && i + 1 < args.size())
            sensorFolder = args[++i];
    }
    const int steps = std::max(1, int(std::lround(1000.0 / (1000 / rate) - 1)));

    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(2);
    std::vector<Tile*> tiles;
    for (int i = 0; i < 16; ++i) {
        tiles.push_back(new Tile(i + 1, i < 9, style));
        grid->addWidget(tiles.back(), i / 4, i % 4);
    }

    QTimer stepTimer;
    stepTimer.setInterval(1000 / rate);
    QObject::connect(&stepTimer, &QTimer::timeout, [&] {
        bool moving = false;
        for (Tile* tile : tiles)
            moving = tile->Step() || moving;
        if (!moving)
            stepTimer.stop();
    });
    QTimer poll;
    poll.setInterval(1000);
    int second = 0;
    std::unique_ptr<SensorFiles> sensors;
    if (!sensorFolder.isEmpty())
        sensors = std::make_unique<SensorFiles>(sensorFolder);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++second;
        if (sensors) {
            const std::vector<double>& readings = sensors->Read();
            for (size_t i = 0; i < tiles.size() && i < readings.size(); ++i)
                tiles[i]->SetValue(readings[i] / 1000.0, steps);
        } else {
            for (size_t i = 0; i < tiles.size(); ++i)
                tiles[i]->SetValue(40.0 + 30.0 * std::fabs(std::sin(0.7 * second + double(i))), steps);
        }
        bool moving = false;
        for (Tile* tile : tiles)
            moving = tile->Moving() || moving;
        if (moving)
            stepTimer.start();
    });
    poll.start();
    window.show();
    return app.exec();
}
