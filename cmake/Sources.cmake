# The portable core: never includes <windows.h>, built natively and into Sendara.exe alike.
set(SENDARA_CORE_SOURCES
  document/List.cpp
  document/LineIndex.cpp
  document/Encoding.cpp
  document/Cp932Table.cpp
  document/LineSplitter.cpp
  document/ZipArchive.cpp
  document/LineBatch.cpp
  layout/SjisChar.cpp
  layout/Ruby.cpp
  layout/Notes.cpp
  layout/ColumnBreaker.cpp
  layout/PositionMap.cpp
  layout/Gaiji.cpp
  layout/Jisx0213Table.cpp
  app/text/PathText.cpp
  app/text/QuotedField.cpp
  interaction/base/Matches.cpp
  bookmarks/BookmarkStore.cpp
  bookmarks/BookmarkEntry.cpp
  settings/LogFontText.cpp
  settings/IniText.cpp
  render/Coverage.cpp
  render/CharacterMap.cpp
  render/ZoomSteps.cpp
  interaction/PlainText.cpp
  interaction/Headings.cpp
  interaction/NavigationRules.cpp
  app/base/CommandRules.cpp
)

# Where the portable core replaces a file: std::rename natively, MoveFileExA in the program.
set(SENDARA_CORE_POSIX_SOURCES
  bookmarks/FileReplacePosix.cpp
)
set(SENDARA_CORE_WIN32_SOURCES
  bookmarks/FileReplaceWin32.cpp
)

# Everything of Sendara.exe but WinMain, so that the in-process Win32 tests link the same code.
set(SENDARA_WIN32_SOURCES
  app/Frame.cpp
  app/StatusBar.cpp
  app/View.cpp
  app/Commands.cpp
  app/Open.cpp
  app/base/FileDialogs.cpp
  app/base/Instance.cpp
  app/base/LateBinding.cpp
  app/base/ViewContext.cpp
  app/base/WideName.cpp
  app/RecentFiles.cpp
  app/Application.cpp
  document/loading/Loader.cpp
  document/loading/Receive.cpp
  document/loading/ZipFile.cpp
  render/Geometry.cpp
  render/Painter.cpp
  render/Restore.cpp
  render/Fonts.cpp
  bookmarks/BookmarkCommands.cpp
  interaction/FindDialog.cpp
  interaction/HeadingsDialog.cpp
  bookmarks/BookmarkDialog.cpp
  interaction/Selection.cpp
  interaction/Navigation.cpp
  settings/Settings.cpp
  settings/SettingsDialog.cpp
)

set(SENDARA_MAIN_SOURCE app/Main.cpp)
