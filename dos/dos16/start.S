# Entry of a .COM program: DOS has put the PSP at offset 0 of the one
# segment, the image at 0x100, and CS = DS = ES = SS.
	.code16
	.section .startup, "ax"
	.globl _start
_start:
	# Everything up to the check must run on an 8086: no 32-bit prefixes.
	# Flags bits 12-15 are stuck at 1 on an 8086 and at 0 in real mode on
	# a 286; a 386 keeps what is written.
	pushfw
	popw	%bx
	movw	%bx, %ax
	andw	$0x0fff, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	andw	$0xf000, %ax
	cmpw	$0xf000, %ax
	je	no386
	movw	%bx, %ax
	orw	$0xf000, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	pushw	%bx
	popfw
	testw	$0xf000, %ax
	jz	no386

	# The memory DOS gave us (PSP:2, the segment past it) must hold the
	# image, .bss and the stack.
	movw	0x0002, %ax
	movw	%cs, %dx
	subw	%dx, %ax
	cmpw	$__memory_paragraphs, %ax
	jb	nomemory

	# Our own stack, with the high half of ESP clear: the compiled code
	# addresses the stack through ESP.
	movl	$__stack_top, %esp
	movl	$__stack_top, %ebp

	cld
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb

	calll	RunConstructors
	pushl	$0		# argv
	pushl	$0		# argc
	calll	main
	pushl	%eax
	calll	EndDosProgram	# does not return

# The checker (the build sets __checker_program) says it can tell nothing,
# in its report's way, and ends with its exit code for that, 3; a run
# ends with 1.
no386:
	movw	$no386message, %dx
	movw	$checkerno386message, %si
	jmp	fail
nomemory:
	movw	$nomemorymessage, %dx
	movw	$checkernomemorymessage, %si
fail:
	movw	$0x4c01, %bx
	movw	$__checker_program, %ax
	testw	%ax, %ax
	jz	say
	movw	%si, %dx
	movw	$0x4c03, %bx
say:
	movb	$0x09, %ah
	int	$0x21
	movw	%bx, %ax
	int	$0x21

no386message:
	.ascii	"This program needs a 386 or later.\r\n$"
nomemorymessage:
	.ascii	"Not enough memory for this program.\r\n$"
checkerno386message:
	.ascii	"HOURPLOT UNKNOWN - HPCHECK needs a 386 or later, as HOURPLOT does\r\n$"
checkernomemorymessage:
	.ascii	"HOURPLOT UNKNOWN - not enough memory for HPCHECK, which needs more than HOURPLOT\r\n$"

	.section .note.GNU-stack, "", @progbits
