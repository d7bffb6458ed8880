// The registry entries of the editors: per keyword the editor, its preset from the parsed record
// and its result; the keyword window table names them.
#pragma once
#include "engine/parse/xclparams.h"
#include "platform/arrays.h"
#include "platform/cstring.h"

class CEditorRegistry;

// The name of the connection editor's HDD/CF mode (opened with CEditorRegistry::OpenWithPreset).
#define EDITOR_NAME_CONNECTION_HDDCF "Connection/HDDCF"

// Registers the editor of every keyword row of the window table (keywordwindows.h) under the
// keyword's name, the menu editor's variants under theirs, and the connection editor's HDD/CF mode.
void RegisterAllEditors(CEditorRegistry& registry);

// Results of ConfirmLineUnchanged.
#define EDITOR_CONFIRM_COMPOSED 0   // result holds the lines
#define EDITOR_CONFIRM_REFUSED 1    // OK would stay disabled or its checks refuse the values
#define EDITOR_CONFIRM_NO_EDITOR 2  // a syntax error, an unknown keyword or one without an editor here

// The editor of line's keyword, preset from the line as the list editor presets it, opened and
// confirmed with OK at once, without a window: parser, presets, the opening rules, the enabling
// rule and checks of OK, and the compose step.
int ConfirmLineUnchanged(const CString& line, const TXclParseEnv& env, CStringArray& result);
