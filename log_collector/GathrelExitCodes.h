#pragma once
// The log collector's exit codes: the only result its caller gets. A Linux process hands its parent only
// the low 8 bits of its exit code; the codes stay distinct there (50000 to 50006 are 80 to 86, 50100 to
// 50105 are 180 to 185), and the caller turns the status back into the code.

constexpr int kExitSuccess = 50000;
constexpr int kExitAlreadyRunning = 50001;
constexpr int kExitNoConfigFile = 50002;
constexpr int kExitNoContent = 50003;
constexpr int kExitNoTarget = 50004;
constexpr int kExitInvalidConfig = 50005;
constexpr int kExitNoConfigPath = 50006;
constexpr int kExitNothingArchived = 50100;
constexpr int kExitAborted = 50101;
constexpr int kExitNotDelivered = 50102;
constexpr int kExitAlternate = 50103;
constexpr int kExitAlternateWithErrors = 50104;
constexpr int kExitWithErrors = 50105;

// The exit code a process status (0 to 255) stands for; a status that is no code of the tool is returned
// as it is.
constexpr int GathrelExitCodeFromStatus(int status) {
    if (status >= (kExitSuccess & 0xFF) && status <= (kExitNoConfigPath & 0xFF))
        return status - 80 + kExitSuccess;
    if (status >= (kExitNothingArchived & 0xFF) && status <= (kExitWithErrors & 0xFF))
        return status - 180 + kExitNothingArchived;
    return status;
}
