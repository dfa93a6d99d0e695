# The portable core (core/): never includes <windows.h>, built natively and into Sendara.exe alike.
set(SENDARA_CORE_SOURCES
  core/text/SjisChar.cpp
  core/text/TextLength.cpp
  core/text/Encoding.cpp
  core/text/Cp932Table.cpp
  core/text/PathText.cpp
  core/document/List.cpp
  core/document/LineIndex.cpp
  core/document/LineSplitter.cpp
  core/document/ZipArchive.cpp
  core/document/LineBatch.cpp
  core/layout/Ruby.cpp
  core/layout/Notes.cpp
  core/layout/ColumnBreaker.cpp
  core/layout/PositionMap.cpp
  core/layout/ColumnMap.cpp
  core/layout/CountingPool.cpp
  core/layout/Gaiji.cpp
  core/layout/Jisx0213Table.cpp
  core/layout/PlainText.cpp
  core/layout/Headings.cpp
  core/layout/Figures.cpp
  core/pictures/PictureFile.cpp
  core/pictures/PictureScale.cpp
  core/search/CandidateScan.cpp
  core/search/Matches.cpp
  core/storage/QuotedField.cpp
  core/storage/BookmarkStore.cpp
  core/storage/BookmarkEntry.cpp
  core/storage/LogFontText.cpp
  core/storage/IniText.cpp
  core/glyphs/Coverage.cpp
  core/glyphs/CharacterMap.cpp
  core/rules/ZoomSteps.cpp
  core/rules/NavigationRules.cpp
  core/rules/CommandRules.cpp
)

# The native build's way to replace a file (std::rename), which its tests hand the bookmark
# store; Sendara.exe hands it system/FileReplaceWin32's.
set(SENDARA_CORE_POSIX_SOURCES
  core/storage/FileReplacePosix.cpp
)

# Everything of Sendara.exe but WinMain, so that the in-process Win32 tests link the same code.
set(SENDARA_WIN32_SOURCES
  system/Instance.cpp
  system/LateBinding.cpp
  system/FileDialogs.cpp
  system/DialogPlacement.cpp
  system/WideName.cpp
  system/FileReplaceWin32.cpp
  system/WindowRecord.cpp
  system/ZipFileRead.cpp
  system/PictureDecoder.cpp
  system/CountingThreads.cpp
  viewstate/ViewContext.cpp
  render/Geometry.cpp
  render/Painter.cpp
  render/Restore.cpp
  render/Fonts.cpp
  render/PictureCache.cpp
  bookmarks/BookmarkCommands.cpp
  bookmarks/BookmarkDialog.cpp
  settings/Settings.cpp
  settings/SettingsDialog.cpp
  interaction/FindDialog.cpp
  interaction/HeadingsDialog.cpp
  interaction/Selection.cpp
  interaction/Navigation.cpp
  loading/ClipboardImport.cpp
  loading/LineBatcher.cpp
  loading/Loader.cpp
  loading/Receive.cpp
  loading/ZipFile.cpp
  app/Frame.cpp
  app/StatusBar.cpp
  app/View.cpp
  app/Commands.cpp
  app/Open.cpp
  app/RecentFiles.cpp
  app/Application.cpp
)

set(SENDARA_MAIN_SOURCE app/Main.cpp)
