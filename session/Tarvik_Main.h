#pragma once
namespace tarvik {
// Builds the application and its windows and runs the message loop.
int RunTarvik(int argc, char** argv);
} // namespace tarvik
