// A private X server for driving the real viewer as a person would: Xvfb on
// a display it picks itself, windows found by their titles, keys and mouse
// through xdotool (XTEST), and windows read back pel by pel with xwd.
#pragma once

#include "Background.h"

#include <cstdint>
#include <string>
#include <vector>

// A window's picture: width x height pels of red, green, blue.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The pel at (x, y), y counted from the top.
  const uint8_t *at(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  }
};

class XSession {
public:
  ~XSession() { stop(); }

  // Starts Xvfb (a 1280 x 1024 screen) and points this process's DISPLAY at
  // it, so that xdotool and xwd talk to it. False when it cannot start.
  bool start();
  void stop();

  // "DISPLAY=:n" for programs started on this server.
  std::string displayVariable() const { return "DISPLAY=" + display_; }

  // The visible windows whose title matches the regular expression.
  std::vector<std::string> findWindows(const std::string &title);

  // Waits for a visible window whose title matches; its id, or empty.
  std::string waitForWindow(const std::string &title, double seconds);

  // Waits until no visible window's title matches; true when none is left.
  bool waitForNoWindow(const std::string &title, double seconds);

  // The title of the window.
  std::string windowTitle(const std::string &id);

  // Reads the window's pels. False when xwd fails.
  bool screenshot(const std::string &id, Screenshot *shot);

  // Saves the shot as a PNG (for a person to look at a failure).
  static void savePng(const Screenshot &shot, const std::string &path);

  // Gives the window the keyboard and types the keys (xdotool names:
  // "Return", "ctrl+q", "Right").
  void key(const std::string &id, const std::string &keys);

  // Runs xdotool with the arguments; its output.
  std::string xdotool(const std::vector<std::string> &args);

private:
  BackgroundProgram server_;
  std::string display_;
};
