// Error codes of all module-file code (0 is success). Every operation on module files,
// their sections, library information, data types and value texts returns one of these.
#pragma once
#include "platform/types.h"

enum : WORD {
  QV_OK = 0,
  QVERR_NOT_MODULE = 1000,        // shorter than 32 bytes or wrong magic
  QVERR_CHECKSUM = 1001,          // header or block checksum wrong
  QVERR_TOO_MANY_SECTIONS = 1002, // already 64 sections (or a file declaring more)
  QVERR_INDEX = 1003,             // section index out of range, missing section, bad long-form field
  QVERR_RANGE = 1004,             // offset or count outside the buffer, the section or a table
  QVERR_NO_DATA = 1005,           // no data in the section, or no section bound to a table
  QVERR_FILE = 1007,              // file cannot be opened or created; no path to save to
  QVERR_NO_BUFFER = 1008,         // missing buffer or section, or a count of 0
  QVERR_LAYOUT = 1011,            // record layout invalid, long name too long or not at a name field
  QVERR_NO_LIBRARY = 1020,        // library sections missing
  QVERR_FUNCTION_INDEX = 1021,    // function index out of range
  QVERR_TOO_MANY_FUNCTIONS = 1022,// more than 254 functions
  QVERR_NOT_FOUND = 1051,         // variable or I/O mapping not found
  QVERR_NO_VALUE = 1052,          // unknown variable entry kind, or no value
  QVERR_TYPE = 1054,              // data-type descriptor error
  QVERR_MEMORY = 1101,            // out of memory, or a short read or write
  QVERR_FOLDER = 1150,            // a folder of a path cannot be created
  QVERR_SYNTAX = 1151,            // name character outside the alphabet; malformed quoted or value text
  QVERR_VALUE = 1152,             // value text does not fit the type
  QVERR_BASE = 1153,              // number base outside 2 to 36
  QVERR_DIGITS = 1154,            // more than 32 binary digits
};
