// The status string shown through the view's host.
#include "viewstate/ViewContext.h"

#include "resources/resource.h"
#include "system/Instance.h"

void ShowStatusString(const ViewContext& v, UINT stringId) {
  char text[512];
  // The buffer starts uninitialised, so a failed load must end it here; longer strings are cut to
  // 511 bytes.
  if (LoadStringA(AppInstance(), stringId, text, sizeof text) <= 0) text[0] = '\0';
  v.host->SetStatusText(0, text);
}

void ShowRestingStatus(const ViewContext& v) {
  // With no state attached, the null test comes first and the part is emptied.
  if (v.state && v.state->Loading && v.state->LoadShown)
    ShowStatusString(v, IDS_LOADING);
  else
    v.host->SetStatusText(0, "");
}
