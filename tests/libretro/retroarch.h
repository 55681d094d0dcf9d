// Debian's RetroArch under Xvfb (this release's, or Debian 11's in a root of its own): Mesa's
// software GL, the null audio driver, a D-Bus session of its own, and a configuration of the
// test's own in a scratch home.
#pragma once

#include <string>

namespace qz::test {

// The configuration: the core's folder and its info file's, everything RetroArch writes in
// `home`, RetroArch's own screenshot (the core's picture as it was handed over, not the
// window's), states as the core made them, and the game focus on (the keys go to the core) or
// off, and rewinding on or off. "p" is the game's key, not RetroArch's pause.
inline std::string retroarchconfig(const std::string& home, const std::string& coredir,
                                   const std::string& infodir, bool focus, bool rewind = true) {
  return "video_driver = \"gl\"\naudio_driver = \"null\"\ngamemode_enable = \"false\"\n"
         "menu_driver = \"rgui\"\nvideo_gpu_screenshot = \"false\"\n"
         "config_save_on_exit = \"false\"\npause_nonactive = \"false\"\n"
         "input_auto_game_focus = \"" + std::string(focus ? "1" : "0") + "\"\n"
         "input_pause_toggle = \"nul\"\nvrr_runloop_enable = \"true\"\n"
         "savestate_file_compression = \"false\"\n"
         // It finds the info file of a core in its cores' folder only.
         "libretro_directory = \"" + coredir + "\"\nlibretro_info_path = \"" + infodir + "\"\n"
         "rewind_enable = \"" + std::string(rewind ? "true" : "false") + "\"\n"
         "libretro_log_level = \"0\"\n"
         // The menu's clock and 1.7.3's welcome at the first start stay off.
         "menu_timedate_enable = \"false\"\nrgui_show_start_screen = \"false\"\n"
         "savestate_directory = \"" + home + "\"\nsavefile_directory = \"" + home + "\"\n"
         "system_directory = \"" + home + "\"\nscreenshot_directory = \"" + home + "\"\n";
}

// A script's lines that wait for RetroArch's window and leave its id in $w.
inline const char* const kFindRetroArchWindow =
    "for i in $(seq 300); do w=$(xdotool search --class retroarch 2>/dev/null | head -1);"
    " [ -n \"$w\" ] && break; sleep 0.1; done\n";

// The command that runs `script` (which starts RetroArch) under Xvfb, with HOME at `home`; with
// `screen`, Xvfb keeps its screen in `home`/Xvfb_screen0 (an X window dump, kept up to date), and
// the command ends once Xvfb, which xvfb-run does not wait for, has taken it away.
inline std::string underxvfb(const std::string& home, const std::string& script,
                             bool screen = false) {
  const std::string run = "HOME=" + home + " LIBGL_ALWAYS_SOFTWARE=1 timeout 120 xvfb-run -a -s "
                          "'-screen 0 1024x768x24" + (screen ? " -fbdir " + home : std::string()) +
                          "' dbus-run-session -- bash " + script;
  if (!screen) return run;
  return run + "; s=$?; for i in $(seq 100); do [ -e " + home +
         "/Xvfb_screen0 ] || break; sleep 0.1; done; exit $s";
}

// A script's lines (run in the folder of Xvfb's screen, under underxvfb(..., true)) that wait for
// RetroArch's menu to take keys, then type `keys` (xdotool's names) into its window ($w) as a
// player does: each held a tenth of a second once the screen has been still for 0.3 s, the next
// only once the screen has changed. On a loaded machine a menu takes a key a while after it came,
// or misses it: a key that changed nothing in 10 s is typed again, up to three times. The menu's
// clock stays off (menu_timedate): the screen then changes only when a key moved something.
inline std::string menukeys(const std::string& keys) {
  return "for i in $(seq 300); do grep -q image_history retroarch.log && break; sleep 0.1; done\n"
         "xdotool windowfocus --sync \"$w\"\n"
         "for k in " + keys + "; do"
         " for i in $(seq 100); do cp Xvfb_screen0 before.xwd; sleep 0.3;"
         " cmp -s before.xwd Xvfb_screen0 && break; done;"
         " for t in 1 2 3; do xdotool keydown $k sleep 0.1 keyup $k;"
         " for i in $(seq 100); do cmp -s before.xwd Xvfb_screen0 || break; sleep 0.1; done;"
         " cmp -s before.xwd Xvfb_screen0 || break; done; done\n";
}

}  // namespace qz::test
