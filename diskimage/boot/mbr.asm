; Master boot record program. The BIOS loads it to 0:7C00 with the boot drive in DL. It moves
; itself to 0:0600, looks for the one active entry of the partition table, reads that
; partition's first sector to 0:7C00 and jumps to it with DL = drive and SI = the entry.
; The program is 219 bytes; the partition table follows at byte 446 of the sector.
        bits 16
        org 0x0600

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov es, ax
        mov ds, ax
        mov si, 0x7C00
        mov di, 0x0600
        mov cx, 256
        cld
        rep movsw
        jmp 0:relocated
relocated:
        sti
        mov si, 0x07BE                  ; first table entry
        mov cx, 4
        xor bp, bp                      ; the active entry found
scan:
        mov al, [si]
        test al, al
        jz .next
        cmp al, 0x80
        jne invalid                     ; a boot flag other than 0 and 80h
        test bp, bp
        jnz invalid                     ; a second active entry
        mov bp, si
.next:
        add si, 16
        loop scan
        test bp, bp
        jz noactive
        mov di, 5                       ; tries
read:
        mov bx, 0x7C00
        mov dh, [bp + 1]                ; head
        mov cx, [bp + 2]                ; sector and cylinder
        mov ax, 0x0201
        int 0x13
        jnc loaded
        xor ax, ax                      ; reset the drive and try again
        int 0x13
        dec di
        jnz read
        mov si, msg_loading
        jmp fail
loaded:
        mov si, msg_missing
        cmp word [0x7DFE], 0xAA55
        jne fail
        mov si, bp
        jmp 0:0x7C00
noactive:
        int 0x18                        ; nothing to start: hand back to the BIOS
invalid:
        mov si, msg_invalid
fail:
        lodsb
        test al, al
        jz halt
        mov ah, 0x0E
        mov bx, 7
        int 0x10
        jmp fail
halt:
        hlt
        jmp halt

msg_invalid: db "Invalid partition table", 0
msg_loading: db "Error loading operating system", 0
msg_missing: db "Missing operating system", 0

        times 219 - ($ - $$) db 0
