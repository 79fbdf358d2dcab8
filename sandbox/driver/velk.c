// A stand-in for the filter driver: it holds the configuration that it is given and steers nothing.
// It has no lock, because Wine hands a driver one request at a time.
#include <ntddk.h>

#include "ReadBack.h"

#define IOCTL_CLEAN 0x222018
#define IOCTL_UPDATE 0x222024

enum { kHeaderSize = 16, kCountOffset = 12, kRecordSize = 28, kPoolTag = 0x6b6c6556 };

static UNICODE_STRING g_deviceName = RTL_CONSTANT_STRING(L"\\Device\\rodeder");
static UNICODE_STRING g_linkName = RTL_CONSTANT_STRING(L"\\DosDevices\\rodeder");
static UCHAR* g_block;
static ULONG g_blockSize;

static void Clean(void) {
    if (g_block != NULL) {
        ExFreePool(g_block);
    }
    g_block = NULL;
    g_blockSize = 0;
}

static NTSTATUS Update(const UCHAR* block, ULONG size) {
    if (size < kHeaderSize || size != kHeaderSize + (ULONG64)kRecordSize * *(const ULONG*)(block + kCountOffset)) {
        return STATUS_INVALID_PARAMETER;
    }
    UCHAR* copy = ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag);
    if (copy == NULL) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlCopyMemory(copy, block, size);
    Clean();
    g_block = copy;
    g_blockSize = size;
    return STATUS_SUCCESS;
}

static NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG bytes) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = bytes;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static NTSTATUS NTAPI OnOpenOrClose(DEVICE_OBJECT* device, IRP* irp) {
    UNREFERENCED_PARAMETER(device);
    return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI OnControl(DEVICE_OBJECT* device, IRP* irp) {
    UNREFERENCED_PARAMETER(device);
    const IO_STACK_LOCATION* request = IoGetCurrentIrpStackLocation(irp);
    switch (request->Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_CLEAN:
            Clean();
            return Complete(irp, STATUS_SUCCESS, 0);
        case IOCTL_UPDATE:
            return Complete(
                irp, Update(irp->AssociatedIrp.SystemBuffer, request->Parameters.DeviceIoControl.InputBufferLength), 0);
        case IOCTL_SANDBOX_READ_BACK:
            if (request->Parameters.DeviceIoControl.OutputBufferLength < g_blockSize) {
                return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
            }
            RtlCopyMemory(irp->AssociatedIrp.SystemBuffer, g_block, g_blockSize);
            return Complete(irp, STATUS_SUCCESS, g_blockSize);
        default:
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
}

static void NTAPI OnUnload(DRIVER_OBJECT* driver) {
    Clean();
    IoDeleteSymbolicLink(&g_linkName);
    IoDeleteDevice(driver->DeviceObject);
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
    UNREFERENCED_PARAMETER(registryPath);
    driver->MajorFunction[IRP_MJ_CREATE] = OnOpenOrClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = OnOpenOrClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = OnControl;
    driver->DriverUnload = OnUnload;

    DEVICE_OBJECT* device = NULL;
    const NTSTATUS status = IoCreateDevice(driver, 0, &g_deviceName, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    return NT_SUCCESS(status) ? IoCreateSymbolicLink(&g_linkName, &g_deviceName) : status;
}
