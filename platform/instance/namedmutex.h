#pragma once

// The program's named mutex on Linux: an exclusive flock on a lock file named after the
// mutex, per user like a session mutex: $XDG_RUNTIME_DIR/<name>.lock, or, when
// XDG_RUNTIME_DIR is not set, <temporary folder>/gaugeloft-<uid>/<name>.lock in a folder of
// the user's own (created 0700). When that folder is a link, another user's, or open to
// others, nobody else may take the name first: the lock then lives in
// $XDG_STATE_HOME/gaugeloft/run (created 0700), with a warning in the log. The descriptor is
// close-on-exec, so a program started by this one never holds the lock.
//
// One lock per process, kept from WaitForNamedMutex until ReleaseNamedMutex or the exit.

#include <QString>

namespace gaugeloft::update {

// The file that stands for `name` (with `suffix`: ".lock" for the lock, ".socket" for the
// local socket of the running copy). "/" and control characters in the name become "_".
QString NamedMutexPath(const QString& name, const QString& suffix = QStringLiteral(".lock"));

// Makes sure the folder of NamedMutexPath is this user's alone, creating the private folder
// in the home when it is the one used. Empty when it is, else why not.
QString CheckLockFolder(const QString& path);

// Takes the mutex, waiting up to `timeoutMs` (negative: without limit) by polling without
// busy looping. True when it is held; asking again for the mutex already held is true at
// once. When the lock cannot be made at all (its folder or file refused, a system error),
// false at once with `error` set; while another copy holds it, false with `error` empty.
bool WaitForNamedMutex(const QString& name, int timeoutMs, QString* error = nullptr);

// Releases and closes the held mutex, if any. Runs at exit too.
void ReleaseNamedMutex();

} // namespace gaugeloft::update
