# The environment of every Wine process of the project, sourced by the scripts and read by the
# end-to-end harness. Wine takes the ANSI code page from the locale: ja_JP.UTF-8 gives 932.
# No Mono or Gecko installer dialogs, and no menu entries in the user's home.
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"

# Whether the run prefix PREFIX of the checkout ROOT is current, told without hashing: its stamp is
# newer than setup's stamp (rewritten whenever the package database changed, a Wine upgrade among
# others) and than both prefix scripts. Asked by wine-prefix.sh and, without starting it, by the
# run command.
run_prefix_current() {
  local mark=$2/.sendara-stamp setup_stamp=$1/build/setup.stamp
  [ -f "$2/system.reg" ] && [ -f "$setup_stamp" ] && [ "$mark" -nt "$setup_stamp" ] &&
    [ "$mark" -nt "$1/scripts/wine-prefix.sh" ] && [ "$mark" -nt "$1/scripts/wine-env.sh" ]
}
