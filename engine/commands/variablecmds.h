// The variable family's parts in its other files: the run functions of the variable-list commands
// (cmd_variables_list.cpp) and of VariableWatch (cmd_variables_watch.cpp), which the family's
// registration (cmd_variables.cpp) names, and the value-file look-up of WriteVariable.
#pragma once
#include "engine/parse/keywords.h"
#include "engine/run/step.h"
#include "platform/cstring.h"

// VariableListGlobal, VariableListLocal, VariableListAll and VariableListFile, on the line's record.
int RunVariableList(IXclStep& m, int keywordId, const TXclRecord& rec);
// VariableWatch: shows the watch window and waits for its answer.
int RunVariableWatch(IXclStep& m, const TVariableWatchParams& p);
// The value of the variable ("task\name" or "name") of the type in a value file as ReadVariable
// writes it; 1 when found (at most 511 characters are kept), 0 when the file cannot be read or
// holds no matching line.
int ReadVariableValueFromFile(const CString& file, const CString& variable, const CString& type, CString& value);
