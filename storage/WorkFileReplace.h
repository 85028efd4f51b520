#pragma once
// Putting a newly written work file in place without ever losing the old one.
// The new file is written beside the target under a fresh temporary name and
// synced; the previous backup gets a second name, the target gets a second
// name (the backup to be), the new file is renamed over the target, the
// backup to be is renamed over the ".bkp" and the previous backup goes to the
// recycle bin last.  At every instant the target holds the old or the new
// complete file and a ".bkp" that existed still exists.  A save that dies on
// the way leaves names that RecoverInterruptedSave recognises and puts right.
//
// Every step that touches the disk is numbered through StepFaults, which a
// test can tell to fail (or to kill the process) at step N.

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
    // Step n ends the process with SIGKILL, as a power cut would.
    static void killAt(int n);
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

// A fresh, unpredictable name beside fileName that does not exist yet, for
// writing its successor ("<fileName>.~<16 hex digits>.tmp").  Whatever is
// written there must be created exclusively.
std::string TemporaryNameBeside(const std::string& fileName);

// Flushes the file's data to the disk.
void SyncFile(const std::string& fileName);

// Makes replacement the new target and the old target its backup (see the
// header comment).  When target does not exist, replacement is only renamed.
// A failure before the new file stands leaves every name as before and
// throws FileStepError (replacement is then left for the caller to delete);
// once the new file stands nothing throws, and what could not be finished is
// finished by the next RecoverInterruptedSave.
void ReplaceKeepingBackup(const std::string& target, const std::string& replacement);

// Puts right what an interrupted save of target left beside it: an
// unfinished new file is deleted, a backup to be whose new file stands
// becomes the ".bkp", a second name of the previous backup goes to the
// recycle bin.  Does nothing while another save of that folder runs.
// Failures are ignored: the next open or save tries again.
void RecoverInterruptedSave(const std::string& target);
// The same, for the holder of the folder's SaveFolderLock.
void RecoverInterruptedSaveLocked(const std::string& target);

// Keeps the saves and recoveries of programs that share a folder apart (an
// advisory lock on the folder of fileName, held for the guard's lifetime).
class SaveFolderLock {
public:
    // wait: block until the lock is free; else give up at once.
    SaveFolderLock(const std::string& fileName, bool wait);
    ~SaveFolderLock();
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;
    // False only when another holder has it.
    bool held() const { return fHeld; }

private:
    int fFd = -1;
    bool fHeld = false;
};

// Sends one file to the recycle bin, silently.  True when that failed.
bool RecycleFile(const std::string& fileName);

}  // namespace tavro
