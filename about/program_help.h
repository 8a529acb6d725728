#pragma once
// What the --help texts of tarnwell and tarnwell-cli share. The manual pages are
// made from those texts (packaging/manpage.sh), so this is their text too: the
// layout is txt2man's (a heading in capitals at the left, a term and its
// description parted by two blanks, a term alone on its line ending in two).
#include <string>
#include <string_view>

#include "about/build_info.h"

namespace tarnwell {

// The line --version prints, in the GNU form: "tarnwell-cli (Tarnwell) 0.1.0".
inline std::string VersionLine(std::string_view program) {
    return std::string(program).append(" (Tarnwell) ").append(kVersion).append("\n");
}

// The FILES section, and the start of the ENVIRONMENT section that each program
// goes on with its own variables.
inline constexpr char kFilesAndEnvironmentHelp[] =
    "FILES\n"
    "    $XDG_CONFIG_HOME/Corvenhall/Tarnwell/Settings.reg  \n"
    "        The cleaning options the window keeps when it closes: the method, the\n"
    "        junk folder, the skip rule, whether to empty the Trash. 'tarnwell-cli\n"
    "        clean' takes the method, junk folder and skip rule from here.\n"
    "    $XDG_DATA_HOME/Corvenhall/Tarnwell/filters.dat  \n"
    "        The masks to look for and their descriptions, created with the default\n"
    "        masks when missing. Used by the window and, without --mask, by\n"
    "        'tarnwell-cli preview' and 'tarnwell-cli clean'.\n"
    "    $XDG_STATE_HOME/Corvenhall/Tarnwell/last-clean.journal  \n"
    "        What the last clean moved into the Trash or the junk folder, file by\n"
    "        file, for 'tarnwell-cli undo' and the window's Undo this clean.\n"
    "        Older versions kept these two at $XDG_DATA_HOME/filters.dat and\n"
    "        $XDG_STATE_HOME/Tarnwell/last-clean.journal: such a file is moved to the\n"
    "        new place on first use when nothing is there yet, and is used where it\n"
    "        is while it cannot be moved (a read-only folder, a full disk).\n"
    "    $XDG_CONFIG_HOME/Corvenhall/Tarnwell/keep-list  \n"
    "        The keep list: files and folders never cleaned, one absolute path a\n"
    "        line ('tarnwell-cli keep --help' tells its form). Used by the window\n"
    "        and by 'tarnwell-cli preview' and 'tarnwell-cli clean'.\n"
    "    NAME.bad  \n"
    "        A settings file, filters.dat or keep list that could not be read is\n"
    "        kept beside itself under this name and replaced by defaults (an empty\n"
    "        keep list), and you are told.\n"
    "    $XDG_DATA_HOME/Trash  \n"
    "        The home Trash, in the freedesktop.org layout. Files on other file\n"
    "        systems go to .Trash-UID (or .Trash/UID) at the top of their own.\n"
    "    /etc/login.defs  \n"
    "        UID_MIN: files owned by a user id below it (1000 when it is not set)\n"
    "        belong to the system, and the skip rule leaves them alone.\n\n"
    "ENVIRONMENT\n"
    "    HOME             The home folder, from the password database when unset.\n"
    "    XDG_CONFIG_HOME  The settings folder when absolute, else ~/.config.\n"
    "    XDG_DATA_HOME    The data folder (filters.dat, the Trash) when absolute,\n"
    "                     else ~/.local/share.\n";

}  // namespace tarnwell
