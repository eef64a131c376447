#pragma once
// The application's default error report: an exception that leaves an event
// handler is caught by the event loop and shown in a message box with the
// error icon; the program then runs on.
#include <string>

namespace errorreport {

// The report's caption: the executable's file name up to its first dot,
// lower-cased after the first letter ("/opt/KORMOLENS.bin" -> "Kormolens").
std::string title(const std::string& executable_path);

// The error's text with a full stop added, unless its last character is a
// full stop or sorts before it.
std::string text(const std::string& message);

// Routes exceptions from every signal handler to the message box, and takes
// the report's caption from the executable's name, once, at start.
void install();

// Shows the report for a message (what install() does for each exception).
void show(const std::string& message);

}  // namespace errorreport
