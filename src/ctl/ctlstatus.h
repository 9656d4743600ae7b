#pragma once
// The exit statuses of zr58ctl: scripts rely on them, so they never change meaning.

namespace zr58::ctl {

enum ExitStatus : int {
    kDone = 0,
    kDiffers = 1,          // diff: the file and the taximeter differ
    kBadArguments = 2,     // unknown command, option or key; a refused safety question
    kBadInput = 3,         // a file or value the window would refuse
    kNotFound = 4,         // no taximeter within the timeout
    kDeviceFailure = 5,    // a read, write or verification failed; batch: one taximeter did
    kPasswordRefused = 6,  // wrong password, or one needed and none given
    kGarbledAnswer = 7,    // the taximeter's answers never read the same twice: nothing written
    kInterrupted = 130,    // Ctrl+C while waiting for a taximeter
};

}  // namespace zr58::ctl
