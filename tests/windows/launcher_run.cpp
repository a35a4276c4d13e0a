// The launcher's plan and results.

#include "tests/windows/launcher_run.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Lines are grouped into runs, each ending with an "end" line; the work starts from one empty
// record, each "end" opens a new one, and the final pop drops the unfinished record, so lines
// after the last "end" are lost and empty input gives no records.
std::vector<RunRecord> parseRecords(const std::string& results) {
    std::vector<RunRecord> records(1);
    std::istringstream in(results);
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return left by Windows line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        RunRecord& record = records.back();
        if (kind == "window") {
            std::string style;
            record.windowSeen = true;
            words >> record.windowAt >> record.windowSize >> style;
            record.popup = style == "popup";
        } else if (kind == "box") {
            // Everything after the four-character "box " prefix is split at the first and last
            // '|', so only the middle field may hold '|'; lines with fewer than two bars are
            // skipped, and the third field is true only when it is exactly "1".
            const std::string rest = line.substr(4);
            const size_t first = rest.find('|');
            const size_t last = rest.rfind('|');
            if (first == std::string::npos || last == first) continue;
            ShownBox box{rest.substr(0, first), rest.substr(first + 1, last - first - 1), rest.substr(last + 1) == "1"};
            // Turns each literal backslash-n into a newline; the search resumes at the single
            // replaced character, so it cannot find the same escape again.
            for (size_t at = 0; (at = box.text.find("\\n", at)) != std::string::npos;) box.text.replace(at, 2, "\n");
            record.boxes.push_back(box);
        } else if (kind == "end") {
            // Reads the exit code and seconds, then opens the record for the next run.
            words >> record.exitCode >> record.seconds;
            records.emplace_back();
        }
    }
    records.pop_back();
    return records;
}

LauncherRun::LauncherRun(const std::vector<PlannedRun>& runs, const std::string& work,
                         const std::vector<std::string>& environment, const std::string& launcher)
    : resultsPath(work + "/results.txt") {
    // Writes one line per run with '|' between the fields, the paths in Windows form.
    std::ofstream plan(work + "/plan.txt");
    for (const PlannedRun& run : runs) {
        plan << windowsPath(run.exe) << '|' << windowsPath(run.folder) << '|' << (run.closeAfterPlay ? "close" : "wait")
             << '|' << run.play << '|' << run.bound << '|' << (run.answerYes ? "yes" : "no") << '|' << run.environment
             << '\n';
    }
    // The plan is closed, and so flushed, before the launcher starts and reads it.
    plan.close();
    process = std::make_unique<Child>(
        std::vector<std::string>{wineLoaderFor(launcher), launcher, windowsPath(work + "/plan.txt"), windowsPath(resultsPath)}, work,
        environment);
}

// True only when waitForExit gives 0 within the time allowed.
bool LauncherRun::finish(double seconds) { return process->waitForExit(seconds) == 0; }

// Rereads the whole results file every 20 ms until any line contains "window " or the time runs
// out.
bool LauncherRun::waitForWindow(double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(resultsPath).find("window ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Parses the file as it stands, so while the launcher runs, only runs with an "end" line appear.
std::vector<RunRecord> LauncherRun::records() const { return parseRecords(readFile(resultsPath)); }
