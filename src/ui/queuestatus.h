#pragma once
// The status bar's count of what waits for the history server: shown while something
// waits ("Не отправлено на сервер истории: 3", the queue folder as its tip), hidden
// once the queue has drained; it follows the queue's waitingChanged.

namespace zr58 {

class PanelStatusBar;
class StoreQueue;

// Shows the count of queue on the bar from now on, in place of any queue shown before;
// none (a history folder) shows nothing.
void showQueueIn(PanelStatusBar& bar, StoreQueue* queue);

}  // namespace zr58
