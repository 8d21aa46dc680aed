// The file chooser of a page's <input type=file>: the input's accept list and folder flag are read
// from the element, the desktop's chooser runs as a job (plat_file_pick), and its files go to the
// input with DOM.setFileInputFiles (which fires the page's input and change events).
#include "platform/engine/engine_filechooser.h"

#include "platform/engine/engine_internal.h"
#include "platform/plat_cdp_json.h"
#include "platform/plat_engine.h"
#include "platform/plat_file_pick.h"

#include <map>

namespace {

struct chooser {
  bool asking = false;        // reading the element before the job starts
  plat_file_pick *job = nullptr;
  int64_t node = 0;           // the input's backend node
  bool multiple = false;      // the input takes several files
};

// One engine per window process; keyed all the same so tests may run several.
std::map<plat_engine *, chooser> g_choosers;

const char *const kReadInput =
    "function(){return {accept:String(this.accept||''),folder:!!this.webkitdirectory,multiple:!!this.multiple}}";

void start_job(plat_engine *e, bool multiple, const std::string &info) {
  chooser &c = g_choosers[e];
  c.asking = false;
  plat_file_pick_request req;
  req.multiple = multiple || cdp_bool(info, "multiple");
  req.folder = cdp_bool(info, "folder");
  req.accept = plat_file_pick_accept_list(cdp_str(info, "accept"));
  req.title = req.folder ? "Choose a folder to upload" : req.multiple ? "Choose files to upload" : "Choose a file to upload";
  c.multiple = req.multiple;
  c.job = plat_file_pick_start(req, plat_engine_wake_event());
}

}  // namespace

void engine_filechooser_opened(plat_engine *e, const std::string &params) {
  chooser &c = g_choosers[e];
  if (c.asking || c.job) return;
  int64_t node = cdp_int(params, "backendNodeId");
  if (node <= 0) return;
  bool multiple = cdp_str(params, "mode") == "selectMultiple";
  c.asking = true;
  c.node = node;
  bool sent = engine_send_page(e, "DOM.resolveNode", "{\"backendNodeId\":" + std::to_string(node) + "}",
                               [e, multiple](bool ok, const std::string &r) {
    std::string obj = ok ? cdp_str(r, "object.objectId") : std::string();
    if (obj.empty()) return start_job(e, multiple, "{}");
    bool asked = engine_send_page(e, "Runtime.callFunctionOn",
                                  "{\"objectId\":" + cdp_json_quoted(obj) + ",\"functionDeclaration\":" +
                                      cdp_json_quoted(kReadInput) + ",\"returnByValue\":true}",
                                  [e, multiple](bool ok2, const std::string &r2) {
                                    start_job(e, multiple, ok2 ? std::string(cdp_json_get(r2, "result.value")) : "{}");
                                  });
    if (!asked) g_choosers[e].asking = false;
  });
  if (!sent) c.asking = false;
}

void engine_filechooser_pump(plat_engine *e) {
  auto it = g_choosers.find(e);
  if (it == g_choosers.end() || !it->second.job) return;
  chooser &c = it->second;
  std::vector<std::string> files;
  plat_file_pick_status st = plat_file_pick_poll(c.job, &files);
  if (st == PLAT_PICK_RUNNING) return;
  plat_file_pick_free(c.job);
  c.job = nullptr;
  if (st == PLAT_PICK_UNAVAILABLE) {
    engine_notice(e, "NO FILE CHOOSER", "INSTALL A DESKTOP PORTAL, ZENITY OR KDIALOG");
    return;
  }
  if (st != PLAT_PICK_CHOSEN) return;
  if (!c.multiple) files.resize(1);  // a chooser that answered more than was asked
  std::string list = "[";
  for (const std::string &f : files) list += (list.size() > 1 ? "," : "") + cdp_json_quoted(f);
  engine_send_page(e, "DOM.setFileInputFiles",
                   "{\"files\":" + list + "],\"backendNodeId\":" + std::to_string(c.node) + "}");
}

void engine_filechooser_stop(plat_engine *e) {
  auto it = g_choosers.find(e);
  if (it == g_choosers.end()) return;
  plat_file_pick_free(it->second.job);
  g_choosers.erase(it);
}
