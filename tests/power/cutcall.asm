; CUTCALL.COM N: stays resident and cuts the power (QEMU's isa-debug-exit
; device; QEMU exits with 3) just before the N-th DOS call of the program
; that the second exec after it starts (COMMAND.COM starts LOADER.COM,
; which starts the program). A program that makes fewer calls ends as
; usual; its exit disarms the cut.
	org	0x100
start:
	jmp	install

previous:
	dd	0
left:
	dw	0		; calls to let through, then the cut
execs:
	db	0
state:
	db	0		; 0 waiting, 1 armed, 2 done

handler:
	cmp	byte [cs:state], 1
	je	.armed
	jb	.waiting
	jmp	far [cs:previous]
.waiting:
	cmp	ah, 0x4b
	jne	.pass
	inc	byte [cs:execs]
	cmp	byte [cs:execs], 2
	jne	.pass
	mov	byte [cs:state], 1
	jmp	far [cs:previous]
.armed:
	cmp	ah, 0x4c
	je	.ended
	dec	word [cs:left]
	jnz	.pass
	mov	dx, 0xf4
	mov	al, 1
	out	dx, al
.off:
	cli
	hlt
	jmp	.off
.ended:
	mov	byte [cs:state], 2
.pass:
	jmp	far [cs:previous]

install:
	mov	si, 0x81
	xor	bx, bx
.skip:
	lodsb
	cmp	al, ' '
	je	.skip
.digit:
	cmp	al, '0'
	jb	.parsed
	cmp	al, '9'
	ja	.parsed
	sub	al, '0'
	xor	ah, ah
	mov	cx, ax
	mov	ax, 10
	mul	bx
	add	ax, cx
	mov	bx, ax
	lodsb
	jmp	.digit
.parsed:
	mov	[left], bx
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
