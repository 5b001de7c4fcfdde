/*
 * The firmware's channel to the host: a mailbox in target RAM that a probe
 * reads and writes while the core runs. All words are little endian.
 *
 * Request: the host writes the request bytes, then RequestLen. The firmware
 * evaluates the request, publishes a reply (abReply, then ReplyLen), counts
 * NumHandled up and sets RequestLen back to 0.
 * Reply: the host reads ReplyLen bytes and sets ReplyLen to 0 to take it;
 * until then further requests find the reply pending.
 */
#ifndef RUVIK_MAILBOX_H
#define RUVIK_MAILBOX_H

#include <stdint.h>

#define RUVIK_MAILBOX_MAGIC 0x4B565552u /* "RUVK" once the firmware polls */
#define RUVIK_MAILBOX_REQUEST_SIZE 32u
#define RUVIK_MAILBOX_REPLY_SIZE 200u
#define RUVIK_MAILBOX_APP_RX_SIZE 16u

typedef struct {
    uint32_t Magic;
    uint32_t RequestLen;
    uint32_t ReplyLen;
    uint32_t NumHandled;
    uint32_t AppRxCnt;   /* data bytes the application received */
    uint32_t MainRounds; /* rounds of the tasks, as they count them */
    uint32_t HPRounds;
    uint32_t LPRounds;
    uint8_t abAppRx[RUVIK_MAILBOX_APP_RX_SIZE]; /* the latest ones, cyclic */
    uint8_t abRequest[RUVIK_MAILBOX_REQUEST_SIZE];
    uint8_t abReply[RUVIK_MAILBOX_REPLY_SIZE];
} RUVIK_MAILBOX;

#endif
