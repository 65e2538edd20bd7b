; NORENAME.COM [N]: stays resident and fails every rename (INT 21h 56h)
; with access denied, as a file server or a virus guard might, or every
; one from the Nth (a digit) on; every other call goes to DOS.
	org	0x100
start:
	jmp	install

previous:
	dd	0
passes:
	db	0			; renames let through before the first refused

handler:
	cmp	ah, 0x56
	jne	.pass
	cmp	byte [cs:passes], 0
	je	.refuse
	dec	byte [cs:passes]
.pass:
	jmp	far [cs:previous]
.refuse:
	mov	ax, 5
	push	bp
	mov	bp, sp
	or	word [bp + 6], 1	; carry in the flags IRET takes back
	pop	bp
	iret

install:
	mov	si, 0x81
.skip:
	lodsb
	cmp	al, ' '
	je	.skip
	sub	al, '1'
	jb	.hook
	cmp	al, 8
	ja	.hook
	mov	[passes], al
.hook:
	mov	ax, 0x3521
	int	0x21
	mov	[previous], bx
	mov	[previous + 2], es
	mov	ax, 0x2521
	mov	dx, handler
	int	0x21
	mov	dx, (install - start + 0x100 + 15) / 16
	mov	ax, 0x3100
	int	0x21
