// Program entry. For now it opens the log and exits; start-up, the frame
// loop and shut-down grow here.
#include "core/messages.h"
#include "kevo/kevo.h"

int main() {
    clear_message_ring();
    kevo_log("Brovarra starting\n");
    kevo_log(nullptr);
    return 0;
}
