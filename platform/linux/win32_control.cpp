// The control surface that tests and tools use, and the records it reads back.

#include "platform/linux/control.h"
#include "platform/linux/win32_internal.h"

#include <deque>
#include <map>

namespace {

// Maps a function name to how many more calls may succeed before one fails; platformShouldFail
// drops the entry once it has fired.
std::map<std::string, int> armedFailures;  // calls still to let through
std::deque<int> messageBoxAnswers;
std::vector<ShownMessageBox> shownMessageBoxes;
std::vector<DisplayModeChange> displayModeChanges;
std::function<void(int, int)> swapObserver;
int swapCount = 0;

}  // namespace

void platformFailNext(const std::string& function, int skip) { armedFailures[function] = skip; }

bool platformFailureArmed(const std::string& function) { return armedFailures.count(function) != 0; }

// Example: after platformFailNext("SetPixelFormat", 2), the first two calls pass (2 becomes 1,
// then 1 becomes 0), and the third sees 0, erases the entry and fails. Later calls succeed again.
// A skip of 0 or less fails the very next call.
bool platformShouldFail(const char* function) {
    auto armed = armedFailures.find(function);
    if (armed == armedFailures.end()) return false;
    if (armed->second-- > 0) return false;
    armedFailures.erase(armed);
    return true;
}

void platformAnswerMessageBoxes(const std::vector<int>& answers) {
    messageBoxAnswers.insert(messageBoxAnswers.end(), answers.begin(), answers.end());
}

const std::vector<ShownMessageBox>& platformShownMessageBoxes() { return shownMessageBoxes; }

void platformRecordMessageBox(const std::string& text, const std::string& caption, UINT type,
                              MessageBoxOutcome outcome, int answer) {
    // Each record also notes whether any window existed and whether a full-screen mode was in
    // force when the box came up.
    shownMessageBoxes.push_back(
        {text, caption, type, platformAnyWindow() != nullptr, platformDisplayModeChanged(), outcome, answer});
}

// Answers come out in the order they were queued, across every call to platformAnswerMessageBoxes.
// The 0 returned on an empty queue is what MessageBoxA reads as "none queued".
int platformTakeMessageBoxAnswer() {
    if (messageBoxAnswers.empty()) return 0;
    int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

const std::vector<DisplayModeChange>& platformDisplayModeChanges() { return displayModeChanges; }

void platformRecordDisplayModeChange(bool reset, DWORD width, DWORD height, DWORD bitsPerPel, LONG result) {
    displayModeChanges.push_back({reset, width, height, bitsPerPel, result});
}

void platformOnSwap(std::function<void(int, int)> onSwap) { swapObserver = std::move(onSwap); }

int platformSwapCount() { return swapCount; }

// The count rises before the observer runs, so an observer that reads platformSwapCount sees this
// swap already counted.
void platformNotifySwap(int width, int height) {
    ++swapCount;
    if (swapObserver) swapObserver(width, height);
}
