#pragma once
// The main window's behaviour: page selector, start-up and shut-down, and the pages.

#include <memory>
#include <vector>

#include "link/link.h"
#include "link/window_state.h"
#include "platform/form.h"
#include "platform/services.h"
#include "shell/connection_panel.h"

namespace qx {

inline constexpr const char* kExitPrompt =
    "Projector settings are changed !\r\nSave settings before exit ?";

class Pages;  // the page handlers, wired in main_form.cpp

class MainForm {
 public:
  // form must have been built from MainLayout().
  MainForm(Form& form, Services& services);
  ~MainForm();
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // The window's Load event: the start-up sequence, run before the window is shown.
  void load();
  // The window's Unload event: the shut-down sequence; never cancels the close.
  void unload();
  // Shows the page that state().page names and hides the others.
  void showPage();

  WindowState& state() { return state_; }
  Link& link() { return link_; }
  ConnectionPanel& connection() { return panel_; }
  Form& form() { return form_; }

 private:
  void selectPage(PageId p);
  // The application state file in the per-user folder (the program directory of a portable
  // build).
  std::string stateFilePath() const;
  // Offers to save projector settings that differ from the current profile file.
  void offerToSaveChanges();

  // A page's selector: its ball picture and its title.
  struct Selector {
    ImageBox& ball;
    Label& title;
  };

  Form& form_;
  Services& sv_;
  WindowState state_;
  ConnectionPanel panel_;
  Link link_;
  std::unique_ptr<Pages> pages_;
  // The shell's own controls, resolved when the window is built.
  std::vector<Selector> selectors_;
  std::vector<Container*> containers_;
  std::vector<TextBox*> command_boxes_;
  std::vector<OptionButton*> format_options_;  // Text, Hex
  Label& fw_rx_label_;
  Label& fw_tx_label_;
};

}  // namespace qx
