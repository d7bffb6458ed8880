// Texts of the CompactFlash file backup and restore (resources/str_cffiles.cpp).
#pragma once
#include "platform/restypes.h"

#define IDS_CF_FILES_SYNTAX 136          // %1: a partition name without its colon
#define IDS_CF_FILES_NO_PARTITION 144    // %1: the partition the card lacks
#define IDS_CF_FILES_NO_BACKUP_PART 149  // %1: the partition whose backup folder is missing
#define IDS_CF_FILES_MISSING 150         // %1: the file or folder
// A copy of one file that failed: %1 the target, %2 the library's error code.
#define IDS_CF_FILES_COPY_FAILED 34610
// The first entry of a file list without a partition in front: %1 the entry.
#define IDS_CF_FILES_NO_PREFIX 34611
// A copy into the backup folder that failed: %1 the target and what happened.
#define IDS_CF_FILES_COPY_TO_FAILED 34612
// The repartition before a restore failed and the engine gave no text: %1 the disk number.
#define IDS_CF_FILES_PARTITIONS_FAILED 34613
// An entry of the card whose name cannot become a host file name: %1 the entry as partition:path.
#define IDS_CF_FILES_NAME_REFUSED 34614
// A write on the host (an image file, a card's files taken out) that found the host disk full:
// %1 the file written.
#define IDS_CF_HOST_DISK_FULL 34615
// A card the line names that is there but too small to hold a partition table and a partition.
#define IDS_CF_CARD_TOO_SMALL_TO_USE 34616
// The files were copied onto the card but what the card holds could not be written out to it
// at the end: %1 the library's error code.
#define IDS_CF_FILES_CARD_FLUSH_FAILED 34617
// A restore by repartitioning whose partitions the card's whole cylinders cannot hold: %1 the
// number of the partition (from 1), %2 the bytes it needs, %3 the bytes the card leaves it.
#define IDS_CF_RESTORE_NO_ROOM_ON_CARD 34618
// A whole-card backup of a card on which no partition is found: %1 the card.
#define IDS_CF_FILES_NO_VOLUMES 34625
// A partition whose entry reaches past the end of the card (a card cut short): %1 the partition,
// %2 the card.
#define IDS_CF_FILES_PART_BEYOND_CARD 34626
// An image of a card is refused because an entry of its partition table does not lie wholly on
// the card or overlaps another: %1 the card, %2 the number of the partition (from 1).
#define IDS_CF_IMAGE_TABLE_NOT_ON_CARD 34627
// The disk service cannot be met: it ended as it started, or its shared objects are not found
// under the names it published. %1 why.
#define IDS_CF_DISK_SERVICE_UNMET 34628
// The reasons of IDS_CF_DISK_SERVICE_UNMET when the shared folder is not what refused it: %1 the
// service's log; %1 the library's error code.
#define IDS_CF_DISK_SERVICE_ENDED_AT_START 34629
#define IDS_CF_DISK_SERVICE_OBJECTS_UNMET 34630
// A CFCreatePart size outside 1 to 100 percent: %1 the partition (from 1), %2 the size given.
#define IDS_CF_PART_PERCENT_RANGE 34640
// A CFFormatPart label longer than the controller takes: %1 the label, %2 the most characters.
#define IDS_CF_PART_LABEL_TOO_LONG 34641

extern const StringTableEntry g_CFFileStrings[];
extern const int g_CFFileStringCount;
