; Boot sector for FAT12 and FAT16 volumes. The BIOS (or the master boot record) loads it to
; 0:7C00 with the boot drive in DL. It reads the volume layout from the parameter block that
; the formatter writes into bytes 11 to 61, finds the system file in the root folder, reads the
; file to 2000:0000 and jumps there with DL = boot drive.
;
; Assembled once per template; the defines choose the OEM name and the files:
;   OEM      8-character OEM name
;   FILE1    11-character directory name of the file that is loaded
;   FILE2    (optional) 11-character name of a second file that must be present
; The system file is written first and in one piece by the formatter, so the loader reads its
; clusters in a row from the first one, at most 127 sectors (63.5 KiB with 512-byte sectors).
        bits 16
        org 0x7C00

%ifndef OEM
%error "OEM must be defined"
%endif
%ifndef FILE1
%error "FILE1 must be defined"
%endif

LOAD_SEG  equ 0x2000
BUFFER    equ 0x0500                    ; one sector of the root folder
MAX_SECT  equ 127

; Parameter block fields (written by the formatter).
bytesPerSector    equ 0x7C0B
sectorsPerCluster equ 0x7C0D
reservedSectors   equ 0x7C0E
fatCount          equ 0x7C10
rootEntries       equ 0x7C11
sectorsPerFat     equ 0x7C16
sectorsPerTrack   equ 0x7C18
headCount         equ 0x7C1A
hiddenSectors     equ 0x7C1C
driveNumber       equ 0x7C24

; Work variables below the stack.
rootStart  equ 0x7BF0                   ; dword
dataStart  equ 0x7BF4                   ; dword
rootCount  equ 0x7BF8                   ; word

        jmp short start
        nop
        db OEM
        times 0x3E - ($ - $$) db 0

start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0x7BF0
        sti
        cld
        mov [driveNumber], dl

        ; root folder start = hidden + reserved + FAT count * sectors per FAT
        mov al, [fatCount]
        cbw
        mul word [sectorsPerFat]
        add ax, [reservedSectors]
        adc dx, 0
        add ax, [hiddenSectors]
        adc dx, [hiddenSectors + 2]
        mov [rootStart], ax
        mov [rootStart + 2], dx
        ; root folder sectors = (entries * 32 + bytes per sector - 1) / bytes per sector
        push ax
        push dx
        mov ax, 32
        mul word [rootEntries]
        mov bx, [bytesPerSector]
        add ax, bx
        dec ax
        div bx
        mov [rootCount], ax
        pop dx
        pop cx
        add ax, cx
        adc dx, 0
        mov [dataStart], ax
        mov [dataStart + 2], dx

%ifdef FILE2
        mov si, name2
        call find
%endif
        mov si, name1
        call find                       ; AX = first cluster, DI -> entry

        ; sectors to read = (size + bytes per sector - 1) / bytes per sector, at most MAX_SECT
        mov ax, [di + 28]
        mov dx, [di + 30]
        mov bx, [bytesPerSector]
        add ax, bx
        adc dx, 0
        sub ax, 1
        sbb dx, 0
        cmp dx, bx
        jae .cap
        div bx
        cmp ax, MAX_SECT
        jbe .count
.cap:
        mov ax, MAX_SECT
.count:
        mov bp, ax
        test bp, bp
        jz missing

        ; first sector = data start + (cluster - 2) * sectors per cluster
        mov ax, [di + 26]
        sub ax, 2
        mov cl, [sectorsPerCluster]
        xor ch, ch
        mul cx
        add ax, [dataStart]
        adc dx, [dataStart + 2]
        mov bx, LOAD_SEG
        mov es, bx
        xor bx, bx
.load:
        call readSector
        add ax, 1
        adc dx, 0
        mov cx, [bytesPerSector]
        shr cx, 4
        mov si, es
        add si, cx
        mov es, si
        dec bp
        jnz .load

        mov dl, [driveNumber]
        jmp LOAD_SEG:0

; Looks up the 11-character name at SI in the root folder. Returns AX = first cluster and
; DI -> its entry in BUFFER; shows the missing-file message when it is not there.
find:
        mov ax, [rootStart]
        mov dx, [rootStart + 2]
        mov bp, [rootCount]
.sector:
        push es
        xor bx, bx
        mov es, bx
        mov bx, BUFFER
        call readSector
        pop es
        mov di, BUFFER
        mov cx, [bytesPerSector]
        shr cx, 5
.entry:
        cmp byte [di], 0
        je missing                      ; end of the folder
        push cx
        push si
        push di
        mov cx, 11
        repe cmpsb
        pop di
        pop si
        pop cx
        jne .skip
        test byte [di + 11], 0x18       ; neither a folder nor the volume label
        jz .found
.skip:
        add di, 32
        loop .entry
        add ax, 1
        adc dx, 0
        dec bp
        jnz .sector
        jmp missing
.found:
        mov ax, [di + 26]
        ret

; Reads the sector DX:AX (relative to the disk) to ES:BX. Keeps AX, DX, BX.
readSector:
        push ax
        push dx
        push bp
        mov bp, 3                       ; tries
.retry:
        push ax
        push dx
        ; sector = lba mod spt + 1; track = lba / spt; head = track mod heads; cylinder = track / heads
        mov cx, ax
        mov ax, dx
        xor dx, dx
        div word [sectorsPerTrack]
        xchg ax, cx
        div word [sectorsPerTrack]
        inc dx
        push dx                         ; sector
        mov dx, cx
        div word [headCount]
        mov dh, dl                      ; head
        mov ch, al                      ; cylinder, low 8 bits
        shl ah, 6
        mov cl, ah                      ; cylinder bits 8-9
        pop ax
        or cl, al                       ; and the sector
        mov dl, [driveNumber]
        mov ax, 0x0201
        int 0x13
        pop dx
        pop ax
        jnc .done
        push ax
        xor ax, ax
        int 0x13
        pop ax
        dec bp
        jnz .retry
        mov si, msgDisk
        jmp fail
.done:
        pop bp
        pop dx
        pop ax
        ret

missing:
        mov si, msgMissing
fail:
        lodsb
        test al, al
        jz .wait
        mov ah, 0x0E
        mov bx, 7
        int 0x10
        jmp fail
.wait:
        xor ax, ax                      ; a key restarts the boot
        int 0x16
        int 0x19

msgDisk:    db 13, 10, "Disk error", 0
msgMissing: db 13, 10, "Missing system file ", FILE1, 0
name1:      db FILE1
%ifdef FILE2
name2:      db FILE2
%endif

        times 510 - ($ - $$) db 0
        dw 0xAA55
