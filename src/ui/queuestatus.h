#pragma once
// The status bar's count of what waits for the history server: shown while something
// waits ("Не отправлено на сервер истории: 3", the queue folder as its tip), hidden
// once the queue has drained; it follows the queue's waitingChanged.

namespace zr58 {

class PanelStatusBar;
class StoreQueue;

// Shows the count on the bar and keeps it up to date while both are there.
void showQueueIn(PanelStatusBar& bar, StoreQueue& queue);

}  // namespace zr58
