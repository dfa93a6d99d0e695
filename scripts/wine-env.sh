# The environment of every Wine process of the project, sourced by the scripts and read by the
# end-to-end harness. Wine takes the ANSI code page from the locale: ja_JP.UTF-8 gives 932.
# No Mono or Gecko installer dialogs, and no menu entries in the user's home.
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
