; POWEROFF.COM: ends the QEMU session through its isa-debug-exit device
; (-device isa-debug-exit,iobase=0xf4,iosize=0x04); QEMU exits with 1.
	org	0x100
	mov	dx, 0xf4
	xor	al, al
	out	dx, al
	; Without the device, end as a program instead of running on.
	mov	ax, 0x4c00
	int	0x21
