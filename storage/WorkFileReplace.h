#pragma once
// Putting a newly written work file in place without ever losing the old one.
// A save first writes a small journal beside the target ("~tv<id>.jnl") that
// names the target; the new file is written beside it ("~tv<id>.tmp"), its
// mode set and synced through its descriptor by the writer; then, with the identities of
// the names it is about to make recorded in the journal, the previous backup
// gets a second name ("~tv<id>.old"), the target gets a second name (the
// backup to be, "~tv<id>.bkp"), the new file is renamed over the target once
// its name is checked to still be the file written, the backup to be is
// renamed over the ".bkp", the previous backup goes to the recycle bin and
// the journal goes last.  At every instant the target holds the old or the
// new complete file and a ".bkp" that existed still exists.  The names are
// short whatever the target's name, and only a journal of this user ties
// them to a target: a save that dies on the way leaves names that
// RecoverInterruptedSave puts right, and nothing else beside the work file
// is ever renamed over it or its backup.
//
// Every step that touches the disk is numbered through StepFaults, which a
// test can tell to fail (or to kill the process) at step N.

#include <chrono>
#include <cstdint>
#include <optional>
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

// What tells one file from another: device and inode, with its size and owner.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t owner = 0;
    bool operator==(const FileIdentity&) const = default;
    bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

// What stands at path itself (a link is not followed); nullopt when nothing.
std::optional<FileIdentity> IdentityAt(const std::string& path);

// One save of a target: its journal and the names it uses beside the target.
// Made before the new file is written; the journal stays only when the save
// dies or leaves work for the recovery.
class SaveJournal {
public:
    // Writes the journal (exclusive, never through a link, synced).
    // FileStepError when the folder takes no new file.
    explicit SaveJournal(const std::string& target);
    // A save that did not get its new file in place: the new file (when it
    // is still the one written, or an unfinished one of this user) and the
    // journal go.
    ~SaveJournal();
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    const std::string& target() const { return target_; }
    // Where the new file is written; whatever is written there must be
    // created exclusively.
    const std::string& newFile() const { return newFile_; }
    // The identity of the new file as written, for the checks before it is
    // renamed into place.
    void setWritten(const FileIdentity& written) { written_ = written; }
    const std::optional<FileIdentity>& written() const { return written_; }

    // Records (synced) the identity that a second name of that kind ("bkp":
    // the work file's, "old": the previous backup's) will have, before the
    // name is made.
    void record(const char* kind, const FileIdentity& id);
    // The same for a second name made as a copy (where the file system has
    // no hard links), with the file it was copied from as it was then.
    void recordCopy(const char* kind, const FileIdentity& copy, const FileIdentity& from, std::int64_t fromModified);

private:
    friend void ReplaceKeepingBackup(SaveJournal& save);
    void append(const std::string& line);
    void remove();

    std::string target_, folder_, id_;
    std::string journal_, newFile_;
    std::optional<FileIdentity> written_;
    bool settled_ = false;
};

// Makes the save's new file the target and the old target its backup (see
// the header comment).  When the target does not exist, the new file is
// only renamed.  A failure before the new file stands leaves every name as
// before and throws FileStepError (the journal's destructor then deletes the
// new file); once the new file stands nothing throws, and what could not be
// finished is finished by the next RecoverInterruptedSave.
void ReplaceKeepingBackup(SaveJournal& save);

// Puts right what an interrupted save of target left beside it: for each
// journal of this user that names target, an unfinished new file (and the
// archive's own temporary files of it) is deleted, a backup to be whose new
// file stands becomes the ".bkp" (an unexpected ".bkp" going to the recycle
// bin first), a second name of the previous backup goes to the recycle bin;
// only files whose identity the journal recorded are renamed.  Names of the
// older form ("<target>.~<16 hex>.tmp", ".bkp", ".old" and the archive's
// "~<target>.~<16 hex>.tmp.<n>.tmp") are recognised: those that only repeat
// the target or its backup, and unfinished files of this user, are removed;
// nothing else is touched.  Only regular files are ever opened.  Does
// nothing while another save of that folder runs.  Failures are ignored:
// the next open or save tries again.
void RecoverInterruptedSave(const std::string& target);
// The same, for the holder of the folder's SaveFolderLock.
void RecoverInterruptedSaveLocked(const std::string& target);

// Keeps the saves and recoveries of programs that share a folder apart (an
// advisory lock on the folder of fileName, held for the guard's lifetime).
class SaveFolderLock {
public:
    enum class Wait { No, Limited };
    // Wait::Limited: waits while another holder has it, at most WaitLimit().
    SaveFolderLock(const std::string& fileName, Wait wait);
    ~SaveFolderLock();
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;
    // False only when another holder has it.
    bool held() const { return fHeld; }

    // How long a save waits for another one in the same folder (5 seconds).
    static std::chrono::milliseconds WaitLimit();
    static void SetWaitLimit(std::chrono::milliseconds limit);

private:
    int fFd = -1;
    bool fHeld = false;
};

// Sends one file to the recycle bin, silently.  True when that failed.
bool RecycleFile(const std::string& fileName);

}  // namespace tavro
