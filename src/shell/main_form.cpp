#include "shell/main_form.h"

#include "codec/hex_codec.h"
#include "format/text.h"
#include "link/page_context.h"
#include "projector/display_commands.h"
#include "projector/port_settings.h"
#include "projector/profile.h"
#include "projector/projector_controls.h"
#include "receiver/panel_keys.h"
#include "receiver/picture_page.h"
#include "receiver/receiver_page.h"
#include "receiver/setting_controls.h"
#include "shell/layout_table.h"
#include "shell/option_lists.h"
#include "shell/state_file.h"

namespace qx {

// The page handlers, each wiring its own controls when constructed.
class Pages {
 public:
  Pages(Form& form, Services& sv, Link& link, WindowState& state)
      : ctx{form, sv, link, state},
        settings(ctx),
        projector_notice(form.label("lab_proj_reply")),
        receiver(ctx, settings),
        picture(ctx, settings),
        keys(ctx),
        port(ctx, projector_notice),
        display(ctx, stores, port, projector_notice),
        profile(ctx, port, display),
        proj_controls(ctx, settings, projector_notice) {}

  PageContext ctx;
  CtrlStores stores;
  SettingControls settings;
  Label& projector_notice;  // the Projector page's failure notice
  ReceiverPage receiver;
  PicturePage picture;
  PanelKeys keys;
  PortSettings port;
  DisplayCommands display;
  Profile profile;
  ProjectorControls proj_controls;
};

namespace {

struct SelectorKeys {
  const char* ball;
  const char* title;
};
constexpr SelectorKeys kSelectors[3] = {{"img_ball_proj", "lab_title_proj"},
                                        {"img_ball_zenk", "lab_title_zenk"},
                                        {"img_ball_panel", "lab_title_panel"}};
constexpr int kCtrlOnly = 2;  // shift state of a key pressed with Ctrl alone
constexpr const char* kContainers[5] = {"fra_proj", "fra_proj_ctrl", "fra_wp_ctrl", "fra_picture",
                                        "pic_panel"};
// Which page each container belongs to.
constexpr int kContainerPage[5] = {0, 0, 1, 1, 2};

constexpr const char* kCommandBoxes[4] = {"txt_proj_disp_off_hex", "txt_proj_disp_off_text",
                                          "txt_proj_disp_on_hex", "txt_proj_disp_on_text"};

}  // namespace

MainForm::MainForm(Form& form, Services& services)
    : form_(form),
      sv_(services),
      panel_(form, services),
      link_(panel_.transport(), services.msgbox, panel_),
      pages_(std::make_unique<Pages>(form, services, link_, state_)),
      fw_rx_label_(form.label("lab_fw_ver_rx")),
      fw_tx_label_(form.label("lab_fw_ver_tx")) {
  for (const SelectorKeys& s : kSelectors)
    selectors_.push_back({form.image(s.ball), form.label(s.title)});
  for (const char* name : kContainers) containers_.push_back(&form.container(name));
  for (const char* name : kCommandBoxes) command_boxes_.push_back(&form.text(name));
  for (const char* name : {"opt_cmd_fmt_0", "opt_cmd_fmt_1"})
    format_options_.push_back(&form.option(name));
  for (std::int16_t p = 0; p < 3; ++p) {
    const auto page = static_cast<PageId>(p);
    selectors_[p].ball.onClick([this, page] { selectPage(page); });
    selectors_[p].title.onClick([this, page] { selectPage(page); });
    // Ctrl+1, Ctrl+2 and Ctrl+3 choose a page from the keyboard as a click on its selector
    // does, and put the focus on its title, so that a screen reader names the page. As a
    // shortcut the key press reaches neither the focused control (a list would pick an entry
    // starting with that digit and send it) nor the key-down handler.
    form.window().addShortcut('1' + p, kCtrlOnly, [this, p, page] {
      selectPage(page);
      form_.window().focusControl(kSelectors[p].title);
    });
  }
  form.window().onKeyDown([this](int key, int shift) { pages_->keys.keyDown(key, shift); });
}

MainForm::~MainForm() = default;

void MainForm::selectPage(PageId p) {
  if (state_.page == p) return;
  state_.page = p;
  showPage();
}

void MainForm::showPage() {
  const int page = static_cast<int>(state_.page);
  if (page < 0 || page > 2) return;
  const std::string dir = sv_.files.programDir();
  for (int p = 0; p < 3; ++p) {
    // Pictures are read anew from the program directory at every switch. A file that cannot be
    // read gives way to the built-in ball of the same colour, so the balls always mark the page
    // shown.
    const bool shown = p == page;
    ImageBox& ball = selectors_[p].ball;
    if (!ball.loadPicture(dir + sv_.files.separator() + (shown ? "ball_red.gif" : "ball_gray.bmp")))
      ball.loadPicture(shown ? kBuiltInRedBall : kBuiltInGreyBall);
    selectors_[p].title.setSelected(shown);
  }
  for (std::size_t i = 0; i < containers_.size(); ++i)
    containers_[i]->setVisible(kContainerPage[i] == page);
}

void MainForm::load() {
  // 1. Link and window values.
  state_.loaded = false;
  panel_.resetForStartUp();
  state_.reading = false;
  state_.input_layout = InputLayout::Single;
  // 2. The projector command boxes use a fixed-pitch font.
  for (TextBox* box : command_boxes_) box->setFont(FontSpec{"DotumChe", 12, false});
  // 3. Empty control byte stores.
  pages_->stores.on_ctrl.len = 0;
  pages_->stores.off_ctrl.len = 0;
  // 4. The command word tables are constant tables of the receiver vocabulary.
  // 5. Fixed lists, from their entries in the layout (which takes the receiver settings' from
  // the settings table); filling selects nothing.
  for (const ControlSpec& desc : form_.table().controls) {
    if (desc.kind != ControlKind::ComboBox || desc.entries.empty()) continue;
    ComboBox& list = form_.combo(desc.key());
    for (const auto& entry : desc.entries) list.addItem(entry);
  }
  // 6. Empty projector command boxes.
  for (TextBox* box : command_boxes_) box->setText({});
  // 7. Option list files.
  FillOptionLists(form_, sv_.files);
  // 8. Application state file; the tool never creates it at start-up. An installed tool reads
  // the user's own file, or else the program directory's one (a default an administrator may
  // place there).
  {
    AppState saved;
    auto contents = sv_.files.readFile(stateFilePath());
    if (!contents && sv_.files.stateDir() != sv_.files.programDir())
      contents =
          sv_.files.readFile(sv_.files.programDir() + sv_.files.separator() + kStateFileName);
    if (contents) saved = ParseAppState(*contents);
    saved = SanitizeAppState(saved);
    panel_.restoreSettings(saved.com_port, saved.auto_clear == 1);
    state_.cmd_format = saved.cmd_fmt == 1 ? CommandFormat::Hex : CommandFormat::Text;
    state_.profile_path = saved.profile_path;
    state_.page = static_cast<PageId>(saved.page);
  }
  // 9. Edit format option.
  format_options_[state_.cmd_format == CommandFormat::Hex ? 1 : 0]->setChecked(true);
  // 10. Current projector profile and the caption.
  form_.window().setCaption(kAppTitle);
  pages_->profile.loadProfile();
  // 11. Log auto-clear switch.
  panel_.showAutoClear();
  // 12.-13. Firmware labels and log pane.
  fw_rx_label_.setText({});
  fw_tx_label_.setText({});
  panel_.clearLogPane();
  // 14. The remembered COM port; its selection opens the link.
  panel_.selectRememberedPort();
  // 15.-17.
  form_.window().setBackColor(colors::kLightGrey);
  showPage();
  state_.loaded = true;
}

void MainForm::unload() {
  // Every step below that fails is skipped; the window always closes.
  panel_.shutDown();
  offerToSaveChanges();
  // The state file is replaced whole or not at all.
  AppState s{panel_.comPort(), static_cast<std::int16_t>(panel_.autoClear() ? 1 : 0),
             static_cast<std::int16_t>(state_.cmd_format == CommandFormat::Hex ? 1 : 0),
             state_.profile_path, static_cast<std::int16_t>(state_.page)};
  sv_.files.writeFileAtomic(stateFilePath(), FormatAppState(s));
}

void MainForm::offerToSaveChanges() {
  bool changed = false;
  const std::string& path = state_.profile_path;
  if (path.empty() || !sv_.files.findFile(path)) {
    changed = true;
  } else {
    // A value that cannot be read keeps 0 or the empty text, and so counts as changed.
    ProfileValues file;
    if (auto contents = sv_.files.readFile(path)) ParseProfile(*contents, file);
    pages_->display.takeCommands();
    state_.disp_on_hex = Trim(state_.disp_on_hex, " ");
    state_.disp_off_hex = Trim(state_.disp_off_hex, " ");
    const ProfileValues page{state_.proj_baud,     state_.proj_databits, state_.proj_parity,
                             state_.proj_stopbits, state_.disp_on_hex,   state_.disp_off_hex};
    changed = ProfileDiffers(file, page);
  }
  if (!changed) return;
  if (sv_.msgbox.show(kExitPrompt, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
    pages_->profile.chooseAndSave();
}

std::string MainForm::stateFilePath() const {
  return sv_.files.stateDir() + sv_.files.separator() + kStateFileName;
}

}  // namespace qx
