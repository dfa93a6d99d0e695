// The status string shown through the view's host.
#include "viewstate/ViewContext.h"

#include "system/Instance.h"

void ShowStatusString(const ViewContext& v, UINT stringId) {
  char text[512];
  if (LoadStringA(AppInstance(), stringId, text, sizeof text) <= 0) text[0] = '\0';
  v.host->SetStatusText(0, text);
}
