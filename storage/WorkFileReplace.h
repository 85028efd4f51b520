#pragma once
// Putting a newly written work file in place without ever losing the old one:
// the new file is written beside the target under a temporary name and
// synced; then the previous backup is moved aside, the target becomes the
// backup and the new file takes the target's name.  Any failure undoes the
// steps already taken, so the target and its backup stay byte for byte as
// they were.  Only when everything stands does the old backup go to the
// recycle bin.
//
// Every step that touches the disk is numbered through StepFaults, which a
// test can tell to fail at step N, to walk every failure point of a save.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro {

// A file step that failed; the text names the step and the system's cause.
class FileStepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Failure injection for tests.  Off (0) unless a test arms it.
class StepFaults {
public:
    // Step n (counted from 1 after the call) fails; 0 turns failures off.
    static void failAt(int n);
    // Steps counted since the last failAt.
    static int stepsTaken();
    // Counts one step; throws FileStepError when it is the one to fail.
    static void step(std::string_view what);
};

// fileName with its extension replaced by ".bkp" (Vacas.qvv -> Vacas.bkp).
std::string BackupNameOf(const std::string& fileName);

// fileName with the extension of its name part removed (the path stays).
std::string WithoutExtension(const std::string& fileName);

// The file a link named fileName leads to, followed to its end; fileName
// itself when it is no link or the link leads nowhere.
std::string LinkedFile(const std::string& fileName);

// A name beside fileName that does not exist yet, for writing its successor.
std::string TemporaryNameBeside(const std::string& fileName);

// Flushes the file's data to the disk.
void SyncFile(const std::string& fileName);

// Makes replacement the new target and the old target its backup (see the
// header comment).  When target does not exist, replacement is only renamed.
// On failure every name stands as before and FileStepError is thrown;
// replacement is then left for the caller to delete.
void ReplaceKeepingBackup(const std::string& target, const std::string& replacement);

// Sends one file to the recycle bin, silently.  True when that failed.
bool RecycleFile(const std::string& fileName);

}  // namespace tavro
