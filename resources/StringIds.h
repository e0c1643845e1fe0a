#pragma once

// Ids of the string tables in resources/Strings.rc. The numbers are fixed:
// language libraries carry the same ids.

#define IDS_SIZE_RANGE_FIRST 40113 // "-100KB" ... "1GB-", six consecutive ids
#define IDS_SIZE_RANGE_COUNT 40119
#define IDS_SIZE_AT_LEAST 40120    // "[d1]" stands for the bound
#define IDS_SIZE_BELOW 40195
#define IDS_FOLDER_TOKEN_COUNT 40323
#define IDS_FOLDER_TOKEN_FIRST 40324 // "%WINDIR%" ... "%DESKTOP%", seven consecutive ids
#define IDS_PROTECTED_FOLDER_TIP 40362 // the info tip desktop.ini points at
#define IDS_FORMAT_NAME_FIRST 40029 // "ZIP", "KOB", "MKT", "LZH": default archive formats 0 to 3
#define IDS_RECENT_EMPTY 40146      // the only item of an empty recent-files menu
#define IDS_ENGINE_START_FAILED 40083 // the engine registry did not start
#define IDS_FILTER_ALL_FILES 40215    // file-dialog filter item of every file
#define IDS_FILTER_ALL_ARCHIVES 40216 // file-dialog filter item of every archive format
#define IDS_FILTER_FILE 40218         // "ZIP File": the word after a format's name
#define IDS_SFX_STUB_NAME 40012       // the self-extractor stub in the program folder
#define IDS_APP_TITLE 57344
// Names of the entry encryption methods by crypt type, for the method lists
// and the property pages; AES-192 and LEA-192 carry names of their own.
#define IDS_CRYPT_NONE 40064
#define IDS_CRYPT_ZIP 40065
#define IDS_CRYPT_AES128 40066
#define IDS_CRYPT_AES256 40067
#define IDS_CRYPT_LEA128 40355
#define IDS_CRYPT_LEA256 40356
#define IDS_CRYPT_AES192 40390
#define IDS_CRYPT_LEA192 40391
#define IDS_WRONG_FILENAME 327        // an entry name the system refuses
#define IDS_FILENAME_TOO_LONG 338
#define IDS_KOREAN_PASSWORD 392       // the password box refuses input-method composition
#define IDS_OPEN_FILE 40158
#define IDS_OPEN_FOLDER_TO_VIEW 61661
#define IDS_WINDOWS_EXPLORER 61666
#define IDS_DECIMAL_REFUSED_TITLE 61701 // balloon tip of the decimal-number filter
#define IDS_DECIMAL_REFUSED_TEXT 61702
#define IDS_VIRTUAL_ROOT 40152        // the root of the tree of files gathered for a new archive
#define IDS_ACCESS_DENIED_SKIP 40352  // a disk folder that may not be read
#define IDS_CODEPAGE_OS_LANGUAGE 61578 // caption of the system code page
#define IDS_CODEPAGE_FIRST 61579       // captions of the listed code pages, -3 and 65001: 36 ids
#define IDS_CODEPAGE_UNICODE 61615
// The background jobs of the command layer.
#define IDS_LONG_NAME_QUESTION 326    // names longer than the system allows: go on?
#define IDS_ERASING_SOURCES 61566     // progress text of the source eraser
#define IDS_DRIVE_FIXED 61492         // drive-root names of the virtual folder tree, "{1s}" the root
#define IDS_DRIVE_REMOVABLE 61493
#define IDS_DRIVE_NETWORK 61494
#define IDS_DRIVE_OPTICAL 61495
#define IDS_DRIVE_RAM 61496
// Titles of the operations, and the statistics library's load error.
#define IDS_TITLE_COMPRESS 40001
#define IDS_TITLE_CONVERT 40002
#define IDS_TITLE_EXTRACT 40005
#define IDS_TITLE_RESTORE 40007
#define IDS_TITLE_OPEN_FILE 40009
#define IDS_TITLE_ERROR_TEST 40010
#define IDS_FILE_NOT_FOUND 40081
// The password, overwrite, small-prompt and warning dialogs.
#define IDS_PASSWORD_HELP_PAGE 40264   // the address the password dialogs' Help links open
#define IDS_NOTE_AES 40265
#define IDS_NOTE_LEA 40357
#define IDS_PASSWORD_TOO_LONG 40347    // {1d} stands for the longest password
#define IDS_PASSWORD_EMPTY 40085
#define IDS_PASSWORD_MISMATCH 233
#define IDS_PASSWORD_NOT_ENGLISH 61650
#define IDS_PASSWORD_INCORRECT 40381
#define IDS_PASSWORD_QUERY_EMPTY 315
#define IDS_FILE_TO_BE_COMPRESSED 61568
#define IDS_OVERWRITE_ALWAYS 40185
#define IDS_OVERWRITE_WHEN_NEWER 40186
#define IDS_OVERWRITE_WHEN_OLDER 40187
#define IDS_RENAME_TO 40178            // {1s} stands for the new name
#define IDS_ASK_CHANGE 319
#define IDS_ASK_LONG_ARCHIVE_NAME 321
#define IDS_ASK_OVERWRITE_FILE 368
#define IDS_ASK_MERGE_FOLDERS 40235
#define IDS_CONFIRM_DELETE_TEMP_FILES 61669
#define IDS_MAIL_CLIENT_OPENED 61575
#define IDS_VERSION_DETAILS_PAGE 61530
#define IDS_VERSION_UPDATE_PAGE 61531
#define IDS_NO_TEMP_PROGRAM 337
#define IDS_SUSPICION_DOUBLE_EXTENSION 40378
#define IDS_SUSPICION_ABNORMAL_PATTERN 40379
#define IDS_SUSPICION_CONTAINS 40380   // %s stands for the matched pattern

// Texts of the mode controller: result words, the end of a command, the
// progress windows and the processing dialog.
#define IDS_RESULT_UNKNOWN_ERROR 40091
#define IDS_RESULT_NO_MEMORY 40090
#define IDS_RESULT_NO_MODULE 40087
#define IDS_RESULT_CANCELLED 40071
#define IDS_RESULT_UNEXPECTED_END 40345
#define IDS_RESULT_INVALID_FILE 40275
#define IDS_RESULT_FILE_EXISTS 61517
#define IDS_RESULT_DISK_FULL 40078
#define IDS_RESULT_ACCESS_DENIED 40072
#define IDS_RESULT_FILE_IN_USE 247
#define IDS_RESULT_INVALID_LOCATION 40281
#define IDS_RESULT_WRITE_FAILED 341
#define IDS_RESULT_OPEN_FAILED 340
#define IDS_RESULT_CREATE_FAILED 339
#define IDS_RESULT_END_OF_DATA 61499
#define IDS_RESULT_FOLDER_FAILED 40088
#define IDS_RESULT_DEVICE_NOT_READY 61569
#define IDS_RESULT_CRC_ERROR 40077
#define IDS_RESULT_UNKNOWN_HEADER 61532
#define IDS_RESULT_WRONG_PASSWORD 40093
#define IDS_RESULT_HEADER_CORRUPTED 40082
#define IDS_RESULT_DATA_CORRUPTED 40074
#define IDS_RESULT_ENCRYPTED_LIST 40079
#define IDS_RESULT_CRYPT_UNSUPPORTED 40274
#define IDS_RESULT_METHOD_UNSUPPORTED 40273
#define IDS_RESULT_NOTHING_TO_RESTORE 40238
#define IDS_RESULT_SOLID_NOT_RESTORABLE 323
#define IDS_RESULT_NO_NEXT_FILE 40288
#define IDS_RESULT_FORMAT_UNSUPPORTED 40089
#define IDS_RESULT_NEEDS_UPGRADE 40289
#define IDS_RESULT_FILE_EMPTY 391
#define IDS_RESULT_ARCHIVE_EMPTY 61500
#define IDS_RESULT_PASSWORD_OR_CORRUPT 40354
#define IDS_RESULT_NAME_LIMIT 61556
#define IDS_RESULT_RESTORE_FAILED 317
#define IDS_RESULT_ERROR 40069
#define IDS_RESULT_NO_FORMATS 40290
#define IDS_RESULT_SIZE_LIMIT 393
#define IDS_RESULT_SFX_TOO_LARGE 61573
#define IDS_RESULT_ARCHIVE_CHANGED 41317
#define IDS_RESULT_TASK_FAILED 383
#define IDS_NO_ERRORS_IN_ARCHIVE 250
#define IDS_TITLE_PAUSE 40163
#define IDS_PROGRESS_OPEN_CAPTION 40276
#define IDS_PROGRESS_OPEN_TEXT 40277
#define IDS_PROGRESS_SFX_CAPTION 40278
#define IDS_PROGRESS_SFX_TEXT 40279
#define IDS_PROGRESS_RESTORE_CAPTION 40314
#define IDS_PROGRESS_RESTORE_TEXT 40315
#define IDS_PROGRESS_PLEASE_WAIT 40198
#define IDS_ASK_OVERWRITE_EACH_ARCHIVE 40311
#define IDS_PROCESSING_PAUSE 40162
#define IDS_PROCESSING_RESUME 40189
#define IDS_PROCESSING_CANCEL 40014
#define IDS_PROCESSING_OPEN_FOLDER 40159
#define IDS_PROCESSING_ASK_STOP 266
#define IDS_PROCESSING_ASK_CANCEL 40286
#define IDS_PROCESSING_CANCEL_CAPTION 40287
#define IDS_PROGRESS_TOTAL 281
#define IDS_PROGRESS_TOTAL_OF_BATCH 40321
#define IDS_PROGRESS_CURRENT_FILE 282
#define IDS_PROGRESS_PROCESSING 61651
#define IDS_PROGRESS_COMPLETING 40346
#define IDS_PRIORITY_HIGHEST 40172
#define IDS_PRIORITY_HIGH 40173
#define IDS_PRIORITY_NORMAL 40174
#define IDS_PRIORITY_LOW 40175
#define IDS_PRIORITY_LOWEST 40176
#define IDS_INVALID_NAME 40130        // "{1s}" is an invalid name.
#define IDS_CANNOT_FIND_FILE 40015    // Cannot find file "{1s}".
// The comment, property, about, default-program and antivirus dialogs.
#define IDS_COMMENT_ARCHIVE 40019
#define IDS_COMMENT_FILE 40020
#define IDS_COMMENT_BYTES 40298          // "{1d} / {2d} bytes"
#define IDS_COMMENT_TOO_LONG 40076       // {1d} stands for the limit in bytes
#define IDS_FILTER_TEXT_FILE 40219
#define IDS_FAILED_TO_OPEN_FILE 40016    // {1s} stands for the path
#define IDS_CRYPT_VARIOUS 40068
#define IDS_PROPERTY_PATH_LENGTH 40340   // the characters a property page shows of a path
#define IDS_SIZE_UNKNOWN 61561
#define IDS_SOLID_COMPRESSION 237
#define IDS_SPAN_ARCHIVE 238
#define IDS_OTHERS_NONE 239
#define IDS_TAB_PROGRAM_INFORMATION 61534
#define IDS_TAB_COPYRIGHTS 61535
#define IDS_HOME_PAGE 312
#define IDS_CLOSE 40157
#define IDS_ANTIVIRUS_ABOUT 40266
#define IDS_ANTIVIRUS_CONNECT 40267
#define IDS_ANTIVIRUS_INSTALL_PAGE 40269
#define IDS_ANTIVIRUS_LICENSE_PAGE 40270
// The archive tools' dialogs: split-size presets and units, the
// self-extractor, split, merge and restore dialogs and their messages.
#define IDS_SPLIT_DONT_SPAN 61539
#define IDS_SPLIT_FDD 61540
#define IDS_SPLIT_CD650 61541
#define IDS_SPLIT_CD700 61542
#define IDS_SPLIT_DVD 61543
#define IDS_SPLIT_SEPARATOR 61544
#define IDS_SPLIT_WEB_MAIL 61545
#define IDS_SPLIT_WEB_MAIL_LARGE 61546
#define IDS_SPLIT_LARGE_MAIL_2GB 61547
#define IDS_SPLIT_LARGE_MAIL_4GB 61548
#define IDS_SPLIT_CUSTOMIZE 61550
#define IDS_SPLIT_ATTACHMENT 61698
#define IDS_SPLIT_COMMUNITY 61699
#define IDS_SPLIT_BLOG 61703
#define IDS_SPLIT_CLOUD_FREE 61704
#define IDS_SPLIT_CLOUD_PAID 61705
#define IDS_SPLIT_UNITS 61623          // "Bytes,KB,MB,GB"
#define IDS_SPLIT_ENTER_SIZE 40230     // the custom box's prompt
#define IDS_SPLIT_SIZE_REQUIRED 40320
#define IDS_SPLIT_MAXIMUM 40196
#define IDS_SPLIT_MINIMUM 40197
#define IDS_NAME_REQUIRED 40143
#define IDS_ENTER_CORRECT_PATH 40348
#define IDS_DESTDIR_ONLY_IN_RUN 61553
#define IDS_ASK_OVERWRITE_EXISTING 314
#define IDS_SAVE_AS 313
#define IDS_FILTER_EXECUTE_FILE 40217
#define IDS_SFX_HELP_PAGE 61486
#define IDS_ENTER_ARCHIVE_NAME 40084
#define IDS_NO_NAME 40049
#define IDS_PRESET_OPTIMIZED 40164
#define IDS_PRESET_FAST 40165
#define IDS_PRESET_FASTER 40166
#define IDS_PRESET_RATIO_FIRST 40167
#define IDS_PRESET_MAXIMUM 40168
#define IDS_PRESET_STORE 40169
#define IDS_PRESET_NORMAL 40170
#define IDS_PRESET_SPEED_FIRST 61557
#define IDS_PRESET_LZMA 61558
#define IDS_PRESET_NORMAL_COMPRESSION 61571
#define IDS_FILTER_RESTORABLE 40256
#define IDS_RESTORE_OFFER_KOB 40343
#define IDS_REPAIR_COLUMN_FILENAME 40097
#define IDS_COLUMN_FORMAT 40351
// The Default Programs registration and the page that opens it.
#define IDS_APPLICATION_DESCRIPTION 61652
#define IDS_OPENING_DEFAULT_PROGRAMS 61657
// Wait and progress dialogs.
#define IDS_ABORTING_TASK 346
#define IDS_ERASING_SOURCES_CAPTION 61567
#define IDS_MOUNT_TOO_MANY_DRIVES 61673
#define IDS_MOUNT_AFTER_RESTART 61675
#define IDS_CONVERT_BZIP_NOT_SUPPORTED 61560 // save as, split and self-extractor refuse a lone bzip stream
// Headings of the main list's columns, by column.
#define IDS_COLUMN_FILENAME 40131
#define IDS_COLUMN_PACKED_SIZE 40132
#define IDS_COLUMN_ORIGINAL_SIZE 40133
#define IDS_COLUMN_RATIO 40134
#define IDS_COLUMN_FILE_TYPE 40135
#define IDS_COLUMN_MODIFIED 40136
#define IDS_COLUMN_VOLUME 40137
#define IDS_COLUMN_LOCATION 40138
#define IDS_COLUMN_METHOD 40139
#define IDS_COLUMN_ATTRIBUTES 40140
#define IDS_COLUMN_CRC 40141
#define IDS_COLUMN_COMMENT 40142
