// Numbers of the texts that name why a file was not read or written (resources/str_hardening.cpp).
#pragma once

// An Include that was refused: the file includes itself (directly or through other files), or
// the Includes are nested deeper than the loader follows. %1 is the file.
#define IDS_INCLUDE_REFUSED_CYCLE 34201
#define IDS_INCLUDE_REFUSED_DEPTH 34202
// A command list (the top one or an included one) larger than a list may be: %1 is the file.
#define IDS_INCLUDE_REFUSED_SIZE 34205
// A file given as a module file that the module-file reader refuses (empty, cut, not one at all).
#define IDS_MODULE_FILE_INVALID 34203
// A command list that could not be saved for another reason than write protection: %1 is the
// file, %2 the system's text of what went wrong.
#define IDS_LIST_SAVE_FAILED 34204
// A log file whose name is a symbolic link: the log is never written through it. %1 is the file.
#define IDS_LOG_FILE_IS_LINK 34220
// An output file (ReadVariable's, appended to) whose name is a symbolic link: nothing is written
// through it. %1 is the file.
#define IDS_OUTPUT_FILE_IS_LINK 34221
// A setting whose text holds a line end, which is never stored: %1 is the section and key
// ("[RecentFiles] FileName1"), %2 the text.
#define IDS_SETTING_LINE_END_REFUSED 34237
// A CompactFlash generation onto a 64 MB card whose type nobody chose (the card-type question
// ended without an answer): the question and the answer it took.
#define IDS_CF_TYPE_NOT_CHOSEN 34260
// The disk service serves one job at a time. A job that finds it held by another says that it
// waits; a job that waited the longest time allowed (%1 seconds) ends; a dialog that finds it held
// does not wait.
#define IDS_CF_DISK_SERVICE_WAIT 34270
#define IDS_CF_DISK_SERVICE_WAIT_ENDED 34271
#define IDS_CF_DISK_SERVICE_IN_USE 34272
// The first row of a run's output list once the oldest rows were dropped to bound the memory of
// a long run: %1 is how many (the log keeps every row).
#define IDS_OUTPUT_ROWS_DROPPED 34285
// The disk service ended while a job used it (its process gone): the job fails at once.
#define IDS_CF_DISK_SERVICE_ENDED 34290
// A CFService line that would create no partition (a SYSTEM size of 0, also when no size was
// given) or one with a size below 0: the card is not touched.
#define IDS_CF_NO_PARTITION_SIZE 34470
#define IDS_CF_PARTITION_SIZE_NEGATIVE 34471
// A list of the CD tree whose JT000 line names that list itself or a list that holds it: %1 is
// the list.
#define IDS_CD_LIST_NAMES_ITSELF 34472
// A module name of a Download or Upload line longer than a module holds: %1 the name as given,
// %2 the name the module gets.
#define IDS_MODULE_NAME_CUT 34473
// Two host files or folders of one folder whose names differ only in case, bound for a target
// that holds one of them (a card, an image, an install or CD tree): %1 the one that sorts first,
// %2 the other. The line fails before it writes them.
#define IDS_NAMES_DIFFER_IN_CASE 34660
// The same for a line that copies the other files: %2 was left out.
#define IDS_NAME_LEFT_OUT_FOR_CASE 34661
// A restore by repartitioning of an image whose partition holds no FAT volume: %1 the number of
// the partition (from 1), %2 its type (two hex digits).
#define IDS_CF_RESTORE_NO_FAT_VOLUME 34474
// A remote install whose user folder holds files that could not be copied (the others were):
// %1 the files, one per line.
#define IDS_RI_FILES_NOT_COPIED 34475
// An output file of a line that could not be written for another reason than write protection:
// %1 the file, %2 the system's text of what went wrong.
#define IDS_OUTPUT_FILE_FAILED 34476
// The log of a run that can no longer be written (gone, its folder gone, its disk full): the run
// goes on; %1 the log, %2 the system's text.
#define IDS_LOG_NOT_WRITTEN 34477
// A remote install onto a CompactFlash folder whose target names no folder; %1 the target.
#define IDS_RI_CF_NO_TARGET_FOLDER 34652
// A log that could not take the run's first entry (its disk full from the start): the run goes
// on; %1 the log, %2 the system's text.
#define IDS_LOG_NOT_WRITABLE 34681
// A file the program writes on the host that could not be written; %1 the file, %2 the system's
// text (it ends with its own full stop).
#define IDS_FILE_NOT_WRITTEN_CAUSE 34682
// The host file a failed card or image operation was writing, after the code's text; %1 the file.
#define IDS_CF_HOST_FILE_NAMED 34683
// A list given to a run that is larger than a list may be; %1 the list.
#define IDS_LIST_TOO_LARGE 34684
// A log name that names a folder, a pipe or a socket: the run stops; %1 the log.
#define IDS_LOG_NOT_A_FILE 34685
// A card job that could not make its temporary file or folder (the temporary folder read-only,
// full or not to be had); %1 the temporary folder, %2 the system's text of the cause.
#define IDS_CF_TEMP_FOLDER_FAILED 34695
// A file named to be read (a list, an Include) that is there but is no file; %1 the file, %2 the
// cause (IDS_CAUSE_NOT_A_FILE with the kind, or IDS_CAUSE_LINK_LOOP).
#define IDS_FILE_NOT_READ 34720
// A folder named for its files to be copied that cannot be read; %1 the folder, %2 the cause
// (IDS_CAUSE_NOT_A_FOLDER with the kind, IDS_CAUSE_LINK_DANGLING, IDS_CAUSE_LINK_LOOP or the
// system's text).
#define IDS_FOLDER_NOT_READ 34721
// The causes: %1 of the first two is the kind of what stands there (IDS_KIND_...).
#define IDS_CAUSE_NOT_A_FILE 34722
#define IDS_CAUSE_NOT_A_FOLDER 34723
#define IDS_CAUSE_LINK_DANGLING 34724
#define IDS_CAUSE_LINK_LOOP 34725
#define IDS_KIND_FILE 34726
#define IDS_KIND_FOLDER 34727
#define IDS_KIND_PIPE 34728
#define IDS_KIND_SOCKET 34729
#define IDS_KIND_DEVICE 34730
// A file a line reads that is there but cannot be read (a pipe, a socket, no right to read it);
// %1 the file, %2 the system's text.
#define IDS_INPUT_FILE_NOT_READ 34731
