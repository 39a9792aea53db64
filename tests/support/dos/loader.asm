; Test program for the end-to-end tests. DOSBox runs it under the name of a
; game program (START, GAME, DQK, CKIT) so that its window title shows that
; name. It loads the memory image IMAGE.BIN from the current folder into DOS
; memory at linear 20000h and waits.
;
; IMAGE.BIN holds every byte XORed with 0FFh; the program decodes in place.
; So the plain bytes (and with them the signatures) exist only in emulated
; memory, never in DOSBox's host-side file buffers.
;
; After each complete load the word at linear 1FFF0h is incremented, so a
; test can tell a finished load from one still in progress.
; Keys: "r" loads the image again, "q" ends the program.
;
; Its stack lies at linear 1FC00h..1FFEFh, below the load counter: each
; interrupt (the timer's, the keyboard's) pushes its frames there, deeper
; or shallower as it meets the program in its wait, so these bytes change by
; themselves; the tests that compare the whole memory leave them out.
;
; Between polls of the keyboard it halts until the next interrupt, so DOSBox
; idles and costs little even when many tests run at once. Assembled with
; -DPOLLING it polls in a tight loop instead, as the old games wait for a
; key: DOSBox then runs every cycle it is given, which is what a player's
; DOSBox costs beside Tarvik.

        org     100h

IMAGE_SEGMENT   equ     2000h           ; linear 20000h
IMAGE_END       equ     0A000h          ; stop before video memory
CHUNK_BYTES     equ     8000h           ; 32 KiB per DOS read
CHUNK_PARAS     equ     CHUNK_BYTES / 16
COUNTER_SEGMENT equ     1FFFh           ; linear 1FFF0h
STACK_SEGMENT   equ     1FC0h           ; linear 1FC00h
STACK_TOP       equ     03F0h           ; up to linear 1FFF0h, the counter

start:
        cli
        mov     ax, STACK_SEGMENT
        mov     ss, ax
        mov     sp, STACK_TOP
        sti
        call    load_image
wait_key:
        mov     ah, 01h                 ; key waiting?
        int     16h
        jz      idle
        xor     ah, ah                  ; take it
        int     16h
        or      al, 20h                 ; lower case
        cmp     al, 'r'
        jne     .not_reload
        call    load_image
        jmp     wait_key
.not_reload:
        cmp     al, 'q'
        je      quit
idle:
%ifndef POLLING
        hlt                             ; sleep until the next interrupt
%endif
        jmp     wait_key
quit:
        mov     ax, 4C00h
        int     21h

; Reads IMAGE.BIN chunk by chunk to IMAGE_SEGMENT:0 and decodes each chunk.
load_image:
        mov     dx, file_name
        mov     ax, 3D00h               ; open for reading
        int     21h
        jc      .done
        mov     bx, ax
        mov     bp, IMAGE_SEGMENT
.next_chunk:
        push    ds
        mov     ds, bp
        xor     dx, dx
        mov     cx, CHUNK_BYTES
        mov     ah, 3Fh                 ; read
        int     21h
        pop     ds
        jc      .close
        or      ax, ax
        jz      .close
        mov     cx, ax
        push    es
        mov     es, bp
        xor     di, di
.decode:
        xor     byte [es:di], 0FFh
        inc     di
        loop    .decode
        pop     es
        add     bp, CHUNK_PARAS
        cmp     bp, IMAGE_END
        jb      .next_chunk
.close:
        mov     ah, 3Eh                 ; close
        int     21h
        push    es
        mov     ax, COUNTER_SEGMENT
        mov     es, ax
        inc     word [es:0]
        pop     es
.done:
        ret

file_name       db      'IMAGE.BIN', 0
