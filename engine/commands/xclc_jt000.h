// The PC-runtime command object: built from the JT000 editor's record, it writes the JT000 line.
#pragma once
#include "engine/run/xclcommand.h"
#include "engine/parse/xclparams.h"

class XCLC_JT000 : public CXCLCommand {
public:
  explicit XCLC_JT000(const TJT000FunctionParams& params);

  // "JT000 \"Update\", \"SourcePath='..' DestinationPath='..' Start=1\"" (SourceFile= for
  // CreateStructure); the start flag is written as 0 or 1.
  CString FormatLine() override;
  // The runtime work itself comes with the PC-runtime generator; until then the command fails.
  int Execute() override;
  int Cancel() override { return 0; }

  const TJT000FunctionParams& GetParams() const { return m_Params; }

private:
  TJT000FunctionParams m_Params;
};
