// The CompactFlash generation and image editors: CFGenerate (template 232), CFCreateImage (2062),
// CFCreateImageFromCF (256) and CFRestore (230), with the scan of a command list and the size
// proposals as functions without a window.
#pragma once
#include <cstdint>

#include "editors/editorbase.h"
#include "engine/parse/xclparams.h"

// ---- the scan of a command list ---------------------------------------------------------------

// What a scan learns of a command list: the target of its update file, the space the update
// file's content needs, and the sum of its module files' sizes.
struct TCFEditorScan {
  int targetIndex = -1;      // position in g_TargetNames; -1 none
  uint32_t updateSize = 0;   // bytes (the update file's total size)
  uint64_t moduleSum = 0;    // bytes: the low 32 bits of each module file's size, summed
};

// Scans the list's Download lines: a line counts when it begins with "Download" (any case) and
// holds a ':'; its first quoted text, resolved against baseFolder, is a module file whose size
// adds to the module sum; the first one that loads as a module file of type 18 is the update
// file, whose name's first five characters give the target and whose content gives the update
// size. A list that cannot be opened changes nothing but the target and update size, which, as
// after every scan that finds no usable update file, become "none" (-1, 0). Lines come from the
// bounded line reader: the rest of an overlong line is skipped, never read as a line.
void ScanCFCommandList(LPCTSTR listPath, LPCTSTR baseFolder, TCFEditorScan& scan);

// The module system a scan's target calls for: SAFE (0) for the three targets with mirrored
// module partitions (indices 2, 3, 4), else NORMAL (1).
int ModuleSystemForTarget(int targetIndex);

// ---- the proposed partition sizes -------------------------------------------------------------

// The four sizes a proposal writes (SYSTEM, DATA1, DATA2, USER), already clamped to what "%d"
// writes.
struct TCFSizes {
  int system = 0, data1 = 0, data2 = 0, user = 0;
  bool operator==(const TCFSizes& o) const {
    return system == o.system && data1 == o.data1 && data2 == o.data2 && user == o.user;
  }
};

// CFGenerate: module system 0 SAFE / 1 NORMAL, size mode 0 FIXED / 1 DYNAMIC, the scan's values
// and the chosen card's size (0: none). Computed in 64 bits: a card smaller than SYSTEM gives
// DATA 0, and no sum wraps.
TCFSizes ProposeGenerateSizes(int moduleSystem, int sizeMode, const TCFEditorScan& scan, uint64_t cardSize);
// CFCreateImage (always MB, no card): with a target, an update size of 0 becomes 5 MiB and a
// module sum of 0 becomes 1 MiB first; the scan keeps these values.
TCFSizes ProposeImageSizes(int moduleSystem, TCFEditorScan& scan);

// ---- CFGenerate ---------------------------------------------------------------------------------

class CCFGenerateDlg : public CLineEditorDlg {
public:
  explicit CCFGenerateDlg(CWnd* parent = nullptr);
  CString m_CommandList;     // edit 1006
  int m_FixedDisks = 0;      // check box 1134
  int m_DiskMode = -1;       // radios 1237 (0), 1238 (1)
  CString m_DiskNumber;      // edit 1239
  int m_ModuleSystem = -1;   // radios 1188 SAFE (0), 1189 NORMAL (1)
  int m_SizeMode = -1;       // radios 1240 FIXED (0), 1241 DYNAMIC (1)
  CString m_SizeMB[4];       // SYSTEM, DATA1, DATA2, USER in MB (1069, 1070, 1072, 1073)
  CString m_SizePercent[4];  // the same in percent of the card (1076, 1079, 1082, 1084)
  int m_QuickFormat = 1;     // check box 1379
  int m_CopyFolder = 0;      // check box 1133
  CString m_UserFolder;      // edit 1132
  TCFEditorScan m_Scan;        // the last scan of this run
  uint64_t m_CardSize = 0;   // bytes of the card chosen with 1068; 0 none
  int m_KeepSizesOnce = 1;   // the next proposal keeps the sizes (a preset line's)

  void SetQuickFormat(int quickFormat) { m_QuickFormat = quickFormat ? 1 : 0; }

  CString Compose() const override;
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

  // The proposal of the module system on the members (no window): kept once, else the table's
  // values into the active column.
  void ApplyProposal();
  // Runs the scan of the command list on the members (no window): the module system follows
  // the target, then the proposal.
  void ScanCommandList();
  // The card size enters the proposal (no window): as after a card choice.
  void ApplyCardChoice(const CString& numberText, uint64_t sizeBytes);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CanCompose() const override;
  bool CheckBeforeCompose() override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  CString* ActiveSizes() { return m_SizeMode == 1 ? m_SizePercent : m_SizeMB; }
  const CString* ActiveSizes() const { return m_SizeMode == 1 ? m_SizePercent : m_SizeMB; }
  int ActiveUserField() const;
  void UpdateControls();
  void OnDiskMode();
  void OnSizeMode();
  void OnCopyFolder();
  void ProposeSafeSizes();
  void ProposeNormalSizes();
  void ProposeInWindow();
  void OnData1MBChange();
  void OnData1PercentChange();
  void OnDiskNumberChange();
  void OnBrowseList();
  void OnBrowseFolder();
  void OnSelectDisk();
};

// ---- CFCreateImage ----------------------------------------------------------------------------------

class CCFCreateImageDlg : public CLineEditorDlg {
public:
  explicit CCFCreateImageDlg(CWnd* parent = nullptr);
  CString m_CommandList;     // edit 1006
  CString m_ImageFile;       // edit 1009
  int m_ModuleSystem = -1;   // radios 1188 SAFE (0), 1189 NORMAL (1)
  CString m_Size[4];         // SYSTEM, DATA1, DATA2, USER in MB (1069, 1070, 1072, 1073)
  int m_QuickFormat = 1;     // check box 1379
  int m_CopyFolder = 0;      // check box 1133
  CString m_UserFolder;      // edit 1132
  TCFEditorScan m_Scan;
  int m_KeepSizesOnce = 1;

  void SetQuickFormat(int quickFormat) { m_QuickFormat = quickFormat ? 1 : 0; }

  CString Compose() const override;
  void ApplyOpeningRules() override;
  bool WouldCompose() const override;
  TFieldChecks FieldChecks() const override;

  void ApplyProposal();
  void ScanCommandList();

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CanCompose() const override;
  bool CheckBeforeCompose() override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;

private:
  void UpdateControls();
  void OnCopyFolder();
  void ProposeSafeSizes();
  void ProposeNormalSizes();
  void ProposeInWindow();
  void OnData1Change();
  void OnBrowseList();
  void OnBrowseImage();
  void OnBrowseFolder();
};

// ---- CFCreateImageFromCF and CFRestore ------------------------------------------------------------

// The image file and the card of a line that copies between a card and an image file.
class CCFImageCardDlg : public CLineEditorDlg {
public:
  CString m_ImageFile;       // edit 1043
  int m_DiskMode = -1;       // radios 1237 (0), 1238 (1)
  CString m_DiskNumber;      // edit 1239 (no default; written as typed)
  int m_FixedDisks = 0;      // check box 1134

  void ApplyOpeningRules() override;
  TFieldChecks FieldChecks() const override;
  CString DiskText() const;

protected:
  CCFImageCardDlg(UINT templateId, int helpId, CWnd* parent) : CLineEditorDlg(templateId, helpId, parent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDataLoaded() override;
  bool CanCompose() const override;
  void UpdateOK() override;
  const MessageMap* GetMessageMap() const override;
  // The image file dialog of the editor.
  virtual void OnBrowseImage() = 0;
  void TakeImageFile(const CString& path);
  // The end of the opening: with a given card number the focus goes into it (FALSE: placed).
  BOOL FocusAtOpening();

private:
  void OnDiskMode();
  void ApplyDiskMode(bool focusNumber);
  void OnSelectDisk();
};

class CCFCreateImageFromCFDlg : public CCFImageCardDlg {
public:
  explicit CCFCreateImageFromCFDlg(CWnd* parent = nullptr);
  CString Compose() const override;

protected:
  BOOL OnInitDialog() override;
  void OnBrowseImage() override;
};

class CCFRestoreDlg : public CCFImageCardDlg {
public:
  explicit CCFRestoreDlg(CWnd* parent = nullptr);
  int m_QuickFormat = 1;     // check box 1379

  void SetQuickFormat(int quickFormat) { m_QuickFormat = quickFormat ? 1 : 0; }
  CString Compose() const override;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnBrowseImage() override;
};

// ---- presets of the list editor ----------------------------------------------------------------

void PresetCFGenerate(CCFGenerateDlg& dlg, const TCFGenerateParams* p);
void PresetCFCreateImage(CCFCreateImageDlg& dlg, const TCFCreateImageParams* p);
void PresetCFCreateImageFromCF(CCFCreateImageFromCFDlg& dlg, const TCFCreateImageFromCFParams* p);
void PresetCFRestore(CCFRestoreDlg& dlg, const TCFRestoreParams* p);
