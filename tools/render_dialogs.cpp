// Renders dialog templates to PNG files for review: render_dialogs OUTDIR [NUMBER...]
// Without numbers every registered template is written, as OUTDIR/dialog_<number>.png.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/app.h"
#include "platform/win/seams.h"
#include "resources/resources.h"

// Gathers the template ids first, from the arguments or else from the registered templates, then
// renders them in one loop that carries on past a failure; the exit code is 2 without OUTDIR, 1 if
// some template failed and 0 otherwise.
int main(int argc, char** argv) {
  WinLayerInit(argc, argv);
  InstallResources();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [TEMPLATE...]\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  std::vector<UINT> ids;
  // Parsing is lenient: "12abc" gives 12, and text without a leading number gives 0, which is then
  // tried as template 0.
  for (int i = 2; i < argc; ++i) ids.push_back(static_cast<UINT>(std::strtoul(argv[i], nullptr, 10)));
  if (ids.empty())
    for (int i = 0; i < GetDialogTemplateCount(); ++i) ids.push_back(GetDialogTemplateAt(i)->id);
  int failed = 0;
  for (UINT id : ids) {
    std::string path = out + "/dialog_" + std::to_string(id) + ".png";
    if (wintest::RenderTemplatePng(id, path.c_str())) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "template %u: not rendered\n", id);
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
