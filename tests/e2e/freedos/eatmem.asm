; EATMEM.COM KB: stays resident holding all the memory it was given but
; KB kilobytes, so that the next program has only that much.
	org	0x100
start:
	mov	si, 0x81
	xor	bx, bx			; KB so far
.digit:
	lodsb
	cmp	al, ' '
	je	.digit
	sub	al, '0'
	jb	.parsed
	cmp	al, 9
	ja	.parsed
	xor	ah, ah
	xchg	ax, bx
	mov	cx, 10
	mul	cx
	add	bx, ax
	jmp	.digit
.parsed:
	mov	cl, 6			; KB to paragraphs
	shl	bx, cl
	mov	dx, [0x02]		; the segment past our memory
	mov	ax, cs
	sub	dx, ax			; paragraphs we hold
	sub	dx, bx
	cmp	dx, (last - start + 0x100 + 15) / 16
	jae	.stay
	mov	dx, (last - start + 0x100 + 15) / 16
.stay:
	mov	ax, 0x3100
	int	0x21
last:
