// Resource and command ids, shared by Sendara.rc and the code. Command ids are the menus' and
// accelerators' WM_COMMAND numbers.
#pragma once

#define IDI_SENDARA 101
#define IDM_FRAME 102
#define IDA_FRAME 103
#define IDD_SETTINGS_PAGE 104
#define IDD_CHARACTER 105
#define IDD_FIND 107
#define IDD_BOOKMARKS 109
#define IDC_VIEW_CURSOR 113
#define IDD_GO_TO_LINE 114
#define IDD_HEADINGS 115
#define IDC_HEADING_LIST 1030
#define IDM_VIEW_CONTEXT 116
#define IDM_BOOKMARK_CONTEXT 117
// The question after a save that could not write.
#define IDD_SAVE_FAILED 118
#define IDC_SAVE_FAILED_TEXT 1040
#define IDC_SAVE_RETRY 1041
#define IDC_SAVE_ELSEWHERE 1042
#define IDC_SAVE_DISCARD 1043

#define ID_FILE_EXIT 40001
#define ID_HELP 40002
#define ID_FILE_OPEN 40003
#define ID_COLUMN_PREV 40004
#define ID_COLUMN_NEXT 40005
#define ID_PAGE_PREV 40006
#define ID_PAGE_NEXT 40007
#define ID_SETTINGS 40008
#define ID_FIND 40011
#define ID_FIND_NEXT 40012
#define ID_FIND_PREV 40013
#define ID_RECENT_NONE 40014
#define ID_RECENT_1 40015
#define ID_RECENT_9 40023
#define ID_GO_START 40024
#define ID_GO_END 40025
#define ID_COPY 40026
#define ID_SELECT_ALL 40027
#define ID_MENU_CANCEL 40028
#define ID_DEBUG_NONE 40031
#define ID_BOOKMARK_LIST 40032
#define ID_BOOKMARK_ADD 40033
#define ID_BOOKMARK_SAVE 40034
#define ID_GO_TO_LINE 40035
#define ID_LINE_LOADED 40037
#define ID_LOAD_STOP 40038
#define ID_LOAD_DONE 40039
#define ID_RELOAD 40040
#define ID_BOOKMARK_LOAD 40041
#define ID_BOOKMARK_DELETE 40047
#define ID_OPEN_CLIPBOARD 40048
#define ID_BREAK_NONE 40049
// ツール > 文字コード: per-line detection, or every line read in one encoding.
#define ID_ENCODING_AUTO 40060
#define ID_ENCODING_SHIFT_JIS 40061
#define ID_ENCODING_EUC_JP 40062
#define ID_ENCODING_ISO2022JP 40063
#define ID_ENCODING_UTF8 40064
#define ID_ENCODING_UTF16LE 40065
#define ID_ENCODING_UTF16BE 40066
// The loader could not read the archive to its end; lParam is the message's string id.
#define ID_LOAD_FAILED 40067
#define ID_AOZORA_NOTES 40050
#define ID_HEADINGS 40051
#define ID_FULL_SCREEN 40070
#define ID_LEAVE_FULL_SCREEN 40071
#define ID_ZOOM_IN 40072
#define ID_ZOOM_OUT 40073

// String table entries 1 to 21.
#define IDS_APP_NAME 1
#define IDS_BOOKMARK_FILES 2
#define IDS_BOOKMARK_EXT 3
#define IDS_ALL_FILES 4
#define IDS_ALL_EXT 5
#define IDS_CHOOSE_BOOKMARK 6
#define IDS_SAVE_AS 7
#define IDS_TEXT_FILES 8
#define IDS_TEXT_EXT 9
#define IDS_CHOOSE_FILE 10
#define IDS_LOADING 11
#define IDS_READING_BOOKMARKS 12
#define IDS_SAVING_BOOKMARKS 13
#define IDS_COLUMN_FORMAT 14
#define IDS_BOOKMARKS_SAVED 15
#define IDS_RELAYOUT 16
#define IDS_AA_NONE 17
#define IDS_AA_LOW 18
#define IDS_AA_HIGH 19
#define IDS_SETTINGS_CAPTION 20
#define IDS_NOT_FOUND 21
// Why a .zip file is not opened, and the open dialog's pattern of texts and archives.
#define IDS_ZIP_ENCRYPTED 22
#define IDS_ZIP_METHOD 23
#define IDS_ZIP_ZIP64 24
#define IDS_ZIP_DAMAGED 25
#define IDS_ZIP_NO_TEXT 26
#define IDS_ZIP_TOO_LARGE 27
#define IDS_TEXT_ZIP_EXT 28
#define IDS_OUT_OF_MEMORY_AT 60
#define IDS_FILE_TOO_LARGE 61
#define IDS_FILE_UNREADABLE 62
#define IDS_PATH_TOO_LONG 63
#define IDS_NAME_NOT_IN_CODE_PAGE 64
#define IDS_IS_FOLDER 65
#define IDS_FILE_NOT_FOUND 66
#define IDS_NO_HEADINGS 29
#define IDS_BOOKMARK_ON_TEXT 40
#define IDS_HELP_FAILED 41

// Controls of the search dialog.
#define IDC_FIND_PREV 3
#define IDC_FIND_TEXT 1014
#define IDC_FIND_NEXT 1015
#define IDC_FIND_CASE 1016
#define IDC_FIND_WRAP 1017

// Child window ids.
#define IDC_VIEW 100
#define IDC_STATUS 100
// What is said when a file cannot be written, a file changes while it loads, and bookmarks made
// would be left unsaved.
#define IDS_BOOKMARK_SAVE_FAILED 300
#define IDS_SETTINGS_SAVE_FAILED 301
#define IDS_WRITE_DENIED 302
#define IDS_WRITE_FULL 303
#define IDS_WRITE_FAILED 304
#define IDS_ASK_SAVE_BOOKMARKS 305
#define IDS_BOOKMARK_FILE_UNREAD 306
#define IDS_FILE_CHANGED_WHILE_LOADING 307
#define IDS_ZIP_DAMAGED_PART 308
#define IDS_LINES_SHOWN 309
#define IDS_COPY_NO_MEMORY 310
#define IDS_CLIPBOARD_UNREADABLE 311

// Messages the view answers to other programs. WM_LOAD_STATE (WM_APP + 49) returns whether a load
// runs (bit 0) and how many loads ended in this run (the bits above): the load-done notice that
// a program driving this one waits on.
#define WM_LOAD_STATE 32817
