// The Windows program's runs through the launcher (wine_launcher.exe): the plan written, the
// launcher run under Wine, and what it noted read back.
#pragma once

#include "tests/windows/wine_session.h"

#include <memory>
#include <string>
#include <vector>

struct PlannedRun {
    std::string exe;     // Unix path of the program
    std::string folder;  // Unix path of the folder it starts in
    bool closeAfterPlay = false;
    double play = 0;
    double bound = 30;
    bool answerYes = false;
    std::string environment;  // NAME=VALUE or empty
};

struct ShownBox {
    std::string caption;
    std::string text;
    bool windowOpen;
};

struct RunRecord {
    bool windowSeen = false;
    double windowAt = 0;
    std::string windowSize;  // "WxH"
    bool popup = false;
    std::vector<ShownBox> boxes;
    int exitCode = -3;  // -1 killed at the bound, -2 not started, -3 no record
    double seconds = 0;
};

std::vector<RunRecord> parseRecords(const std::string& results);

// Writes the plan into `work`, starts the launcher there under Wine; the caller waits for it.
class LauncherRun {
public:
    // `launcher`: the launcher's file; a copy named wine_launcher_odd.exe runs in the session's
    // desktop whose size is no display mode.
    LauncherRun(const std::vector<PlannedRun>& runs, const std::string& work, const std::vector<std::string>& environment,
                const std::string& launcher = WINDOWS_TEST_PROGRAMS "/wine_launcher.exe");
    // Waits until the launcher has ended (at most `seconds`): true when it did.
    bool finish(double seconds);
    // Waits until the first run's window shows (at most `seconds`): true when it did.
    bool waitForWindow(double seconds) const;
    std::vector<RunRecord> records() const;

private:
    std::string resultsPath;
    std::unique_ptr<Child> process;
};
