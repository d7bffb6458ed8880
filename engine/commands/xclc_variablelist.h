// The request of the variable-list commands (VariableListGlobal, VariableListLocal,
// VariableListAll, VariableListFile): which variables go into which file.
#pragma once
#include <cstdint>

// Kinds of a request.
#define XCL_VARLIST_LOCAL 0     // the variables of one task
#define XCL_VARLIST_GLOBAL 1
#define XCL_VARLIST_ALL 2
#define XCL_VARLIST_TEMPLATE 3  // the variables a template file names

struct TVariableListRequest {
  int32_t kind;
  char task[16];           // kind 0
  char outputFile[260];    // empty: the output list only
  char templateFile[260];  // kind 3
};
