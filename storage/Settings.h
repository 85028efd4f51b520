#pragma once
// The system settings: names printed in report headings, the work-file and
// report folders, the default work file and the read-only mode.  The farm
// name, the folders, the default work file and the read-only flag persist in
// "TAVRO.INI" beside the program, and so do the user's and the company's
// names, which every report heading prints, and the folder the last report
// was saved in, where the next start's save dialog opens.

#include <string>

namespace tavro {

struct QuorSisOpc {
    std::string Usuario;    // at most 50 characters
    std::string Compania;   // at most 50 characters
    std::string Granja;     // at most 50 characters
    std::string QVWPath;    // folder of the work files
    std::string QVWFile;    // default work file opened at start
    std::string RepPath;    // report folder
    std::string LastRepPath;   // folder of the last report saved; empty: none yet
    bool RO = false;        // read-only mode

    bool operator==(const QuorSisOpc&) const = default;
};

extern QuorSisOpc SisOpc;

inline constexpr const char* SettingsFileName = "TAVRO.INI";

// Where "TAVRO.INI" is read and written: beside the program while its folder
// is writable (a built tree), else the user's copy configHome/Tavro/TAVRO.INI,
// first seeded from the copy beside the program.
std::string SettingsFilePathFor(const std::string& programDir, bool programDirWritable,
                                const std::string& configHome);
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string configFolder();
// SettingsFilePathFor(programFolder(), writable or not, configFolder()), unless a path was set.
std::string SettingsFilePath();
// Makes SettingsFilePath() answer this path (tests, tools); empty: the rule above.
void setSettingsFilePath(const std::string& path);

// Reads the settings file into the record; a missing file or key gives the
// default (Usuario and Compania are then left as they are).  Folders left empty
// become appData + "/QVV" and appData + "/Reportes"; the work-file folder is
// created when missing (a failure to create it is ignored).
void LoadSettings(QuorSisOpc& settings, const std::string& file, const std::string& appData);
void LoadSettings();   // SisOpc from SettingsFilePath(), under appDataFolder()

// Keeps the folder of a report just saved: SisOpc's and the settings file's
// (that key alone, the file's other lines as they were).  Throws IniError
// when the file cannot be written; SisOpc holds the folder all the same.
void SaveLastReportFolder(const std::string& folder, const std::string& file);
void SaveLastReportFolder(const std::string& folder);   // into SettingsFilePath()

// Writes the record into the settings file, keeping its other lines.  The
// read-only flag goes into the lowest bit of a number whose other bits change
// with every save.  Throws IniError when the file cannot be written.
void SaveSettings(const QuorSisOpc& settings, const std::string& file);
void SaveSettings();   // SisOpc into SettingsFilePath()

// The settings window's OK: the record the program runs with from then on
// (kept in the file by SaveSettings).  A new report folder forgets the last
// folder a report went to: the next save dialog opens in the new one.
void ApplySettings(const QuorSisOpc& settings);

}  // namespace tavro
