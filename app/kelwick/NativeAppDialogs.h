#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/async/Task.h"

class QWidget;

namespace kw {

// File dialogs over `parent` (none: on their own). Each answers the chosen
// path, or none when the user cancels, without blocking the event loop.

// A folder, with the window's `message` and the accept button's `prompt`
// (Qt's own word when empty),
// opening at `start` when given.
Task<std::optional<std::filesystem::path>> chooseFolder(QWidget* parent, std::string message, std::string prompt,
                                                        std::optional<std::filesystem::path> start = std::nullopt);

// A JSON file to write, proposing `proposedName` in the user's documents;
// asks before replacing a file.
Task<std::optional<std::filesystem::path>> chooseSaveFile(QWidget* parent, std::string proposedName);

// iCalendar files to read calendars from, with the window's `message`: one
// or more, or none when the user cancels.
Task<std::vector<std::filesystem::path>> chooseCalendarFiles(QWidget* parent, std::string message);

}  // namespace kw
