; NORENAME.COM: stays resident and fails every rename (INT 21h 56h)
; with access denied, as a file server or a virus guard might; every other
; call goes to DOS.
	org	0x100
start:
	jmp	install

previous:
	dd	0

handler:
	cmp	ah, 0x56
	je	.refuse
	jmp	far [cs:previous]
.refuse:
	mov	ax, 5
	push	bp
	mov	bp, sp
	or	word [bp + 6], 1	; carry in the flags IRET takes back
	pop	bp
	iret

install:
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
