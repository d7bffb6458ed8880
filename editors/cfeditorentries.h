// The registry entries of the CompactFlash partition and file editors (CFCreatePart,
// CFFormatPart, CFService, CFBackupFiles, CFRestoreFiles): presets from the parsed record and,
// where the editor keeps items it does not show, from the line's text.
#pragma once
#include "engine/parse/keywords.h"
#include "platform/arrays.h"
#include "platform/cstring.h"

class CEditorRegistry;

void RegisterCFPartitionAndFileEditors(CEditorRegistry& registry);

// The windowless confirmation of these keywords (ConfirmLineUnchanged), by the id of the line's
// keyword: EDITOR_CONFIRM_NO_EDITOR for any other keyword.
int ConfirmCFPartitionAndFileLine(EXclKeyword keyword, const CString& line, const TXclRecord& record,
                                  CStringArray& result);
